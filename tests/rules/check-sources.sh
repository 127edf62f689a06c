#!/usr/bin/env bash
# Checks the rules of the code base that a compiler cannot: nothing but the clock reads the system time
# or time zone, presenters and view protocols name no widget, only the transaction type opens, commits or
# rolls back a transaction, the app's areas depend on the shell alone, presenters hold their flow one way,
# every screen asked for by name is registered, tests start programs only through the test support's
# StartedProgram, and no key of the string tables has two texts (in two tables, or twice in one). Prints
# every offending line and fails when there is one.
set -uo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
dirs=(platform kit app intents widgets tests bench)
failed=0

report() { # title, lines
    if [ -n "$2" ]; then
        echo "$1:"
        echo "$2"
        failed=1
    fi
}

sources() {
    find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/build/*' 2>/dev/null
}

# 1. Times: platform::Clock (and UserCalendar over it) is the one clock; tests pin it with Clock::Scope.
clock=$(sources | grep -v -e '^platform/core/Clock\.' -e '^tests/platform/core/ClockTest\.cpp$' |
    xargs grep -nE 'QDateTime::current|QDate::currentDate|QTime::currentTime|systemTimeZone|toLocalTime\(|Qt::LocalTime|std::chrono::system_clock|[^_a-zA-Z]time\(nullptr\)|localtime|gmtime|TimeZone::createDefault' /dev/null)
report "System time read outside platform/core/Clock (use platform::Clock)" "$clock"

# 2. Presenters and view protocols talk through values: no widgets, no widget-owning platform/ui types.
widgets=$(find app intents widgets \( -name '*Presenter*.h' -o -name '*Presenter*.cpp' -o -name '*ViewProtocol.h' \) 2>/dev/null |
    xargs grep -nE '#include *[<"](platform/ui/(SearchBar|NavigationItem|NavigationBar|NavigationController|BarButtonItem|ViewController|AlertController|CollectionView|SheetWindow|SplitViewController|TabBarController|Window)\.h|Q[A-Za-z]*Widget|QtWidgets|QLabel|QPushButton|QLineEdit|QMenu)[>"]|qobject_cast<|dynamic_cast<[^>]*(Widget|Controller|Bar)' /dev/null)
report "Widgets in presenters or view protocols (talk through the view protocol)" "$widgets"

# 3. Transactions: SqliteTransaction opens and ends them; bench/ keeps a plain-SQLite yardstick.
transactions=$(sources | grep -v -e '^platform/store/SqliteTransaction\.' -e '^bench/' |
    xargs grep -nE '"(BEGIN|COMMIT|ROLLBACK|END)( [A-Z]+)?;?"' /dev/null)
report "Transaction statements outside SqliteTransaction" "$transactions"

# 4. App areas link one way (app/README.md): of the app, an area's sources include only the shell and their
# own area, the shell includes no area, and an area's library links no other area's. The capture library
# (app/insert/capture) is an area of its own; app/main.cpp wires the areas together.
arrows=$(find app -mindepth 2 \( -name '*.cpp' -o -name '*.h' \) | xargs grep -nE '#include *"app/' /dev/null | awk '{
    split($0, place, ":"); split(place[1], from, "/")
    match($0, /"app\/[^"]*"/); split(substr($0, RSTART + 1, RLENGTH - 2), to, "/")
    area = (from[2] == "insert" && from[3] == "capture") ? "insert/capture" : from[2]
    target = (to[2] == "insert" && to[3] == "capture") ? "insert/capture" : to[2]
    if (target != "shell" && target != area) print
}')
report "An app area includes another area (open its flows through ScreenProviders; shared pieces go to app/shell)" "$arrows"
links=$(awk '/^shelvara_app_library\(/ { line = $0; while (line !~ /\)/ && (getline more) > 0) line = line " " more; print line }' app/CMakeLists.txt |
    awk '{ for (i = 3; i <= NF; i++) if ($i ~ /^ShelvaraApp/ && $i !~ /^ShelvaraAppShell\)?$/) { print; next } }')
report "An app area's library links another area (link only ShelvaraAppShell)" "$links"

# 5. One way to hold a flow: a presenter holds its coordinator's role through the role's weak forwarder
# (std::shared_ptr<Role> made as WeakRole), never the coordinator itself nor a bare weak_ptr to it (its view
# and delegates it holds weakly), and hops to the main queue holding itself through onMain.
presenters=$(find app -name '*Presenter*.h' -o -name '*Presenter*.cpp' 2>/dev/null)
flows=$(echo "$presenters" | grep '\.h$' |
    xargs grep -nE 'std::shared_ptr<[A-Za-z:]*Coordinator>|std::weak_ptr<[A-Za-z:]+> +m_[A-Za-z]+;' /dev/null |
    grep -vE 'std::weak_ptr<[A-Za-z:]*(ViewProtocol|Delegate)> +m_')
report "A presenter holding its coordinator or a bare weak_ptr to it (hold the role's weak forwarder)" "$flows"
hops=$(echo "$presenters" | xargs grep -nE 'DispatchQueue::main\(\)\.async\(\[(weak|self)' /dev/null)
report "A presenter posting itself to the main queue without onMain (app/shell/flow/OnMain.h)" "$hops"

# 6. Screens made by name: each screen a flow asks for is registered in the group it is asked in.
screen_pairs() { # pattern of the call, then the class and group pulled out of it
    grep -rhoE "$1" app | sed -E 's/.*[<(]([A-Za-z]+)[>,].*AppStoryboard::([a-z]+)\)/\1 \2/' | sort -u
}
unregistered=$(comm -23 <(screen_pairs 'Storyboarded<[A-Za-z]+>::instantiate\(AppStoryboard::[a-z]+\)') \
    <(screen_pairs 'SHELVARA_REGISTER_SCREEN\([A-Za-z]+, *AppStoryboard::[a-z]+\)'))
report "Screens asked for but not registered in that group (SHELVARA_REGISTER_SCREEN)" "$unregistered"

# 7. Started programs: a test starts a program (ours, or a tool) only as a testsupport::StartedProgram, which
# fails the case when the program printed a sanitizer's report or ended with the sanitizers' status. Only
# the type's name is checked: no QProcess object, pointer or reference, and none of its static starts.
started=$(sources | grep '^tests/' | grep -v '^tests/support/' |
    xargs grep -nE '\bQProcess\b([^:]|$)|QProcess::(execute|startDetached)\b' /dev/null |
    grep -vE '^[^:]+:[0-9]+: *(#include|//)')
report "A program started outside testsupport::StartedProgram (tests/support/StartedProgram.h)" "$started"

# 8. One text per key: the program merges every string table into one by key, so a key that two tables give
# different texts shows one table's text on every screen. A key may stand in several tables with one text.
# Read by perl's own JSON module, JSON::PP.
texts=$(perl -Mstrict -MJSON::PP -e '
    binmode STDOUT, ":encoding(UTF-8)";
    my (%places, %texts);
    for my $file (sort @ARGV) {
        open(my $in, "<:raw", $file) or die "$file: $!\n";
        my $raw = do { local $/; <$in> };
        my $table = eval { JSON::PP->new->utf8->decode($raw) };
        if (ref $table ne "HASH") {
            print "$file: not a JSON object, its keys cannot be checked\n";
            next;
        }
        for my $key (sort keys %$table) {
            my $text = $table->{$key};
            next if !defined $text || ref $text || exists $places{$key}{$text};
            utf8::encode(my $bytes = $key);
            my $line = $raw =~ /(?<!\\)"\Q$bytes\E"\s*:/ ? 1 + (() = substr($raw, 0, $-[0]) =~ /\n/g) : 0;
            for my $other (@{$texts{$key}}) {
                printf "%s: \x{201c}%s\x{201d} (%s), \x{201c}%s\x{201d} (%s:%d)\n", $key, $other,
                    $places{$key}{$other}, $text, $file, $line;
            }
            $places{$key}{$text} = "$file:$line";
            push @{$texts{$key}}, $text;
        }
    }' resources/strings/*.json 2>&1)
report "A key that two string tables give different texts (the tables are merged by key: give one a key of its own)" "$texts"

# 9. One text per key within a table too: a JSON reader keeps the last of a key given twice in one object,
# so the first text is silently lost. JSON::PP cannot tell (it keeps the last as well): the tables are read
# token by token here, and each key is compared as decoded, so that "\u0041" and "A" are one key.
twice=$(perl -Mstrict -MJSON::PP -e '
    binmode STDOUT, ":encoding(UTF-8)";
    my $json = JSON::PP->new->utf8->allow_nonref;
    for my $file (sort @ARGV) {
        open(my $in, "<:raw", $file) or die "$file: $!\n";
        my $raw = do { local $/; <$in> };
        # One entry per open object (the keys seen in it, by their first line) or array (undef).
        my @open;
        my $string_at;
        my $string;
        while ($raw =~ /\G\s*(?:("(?:[^"\\]|\\.)*")|([{}\[\]:,])|([^\s{}\[\]:,"]+))/gcs) {
            if (defined $1) {
                ($string, $string_at) = ($1, $-[1]);
                next;
            }
            my $mark = $2 // "";
            if ($mark eq ":" && defined $string && @open && ref $open[-1]) {
                my $key = eval { $json->decode($string) } // $string;
                my $line = 1 + (() = substr($raw, 0, $string_at) =~ /\n/g);
                if (exists $open[-1]{$key}) {
                    printf "%s:%d: \x{201c}%s\x{201d} is given again (first at line %d)\n", $file, $line,
                        $key, $open[-1]{$key};
                } else {
                    $open[-1]{$key} = $line;
                }
            }
            undef $string;
            if ($mark eq "{") { push @open, {} }
            elsif ($mark eq "[") { push @open, undef }
            elsif ($mark eq "}" || $mark eq "]") { pop @open }
        }
    }' resources/strings/*.json 2>&1)
report "A key given twice in one string table (a JSON reader keeps the last text: remove one)" "$twice"

exit $failed

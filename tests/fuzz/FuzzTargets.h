#pragma once
// The fuzz targets: each takes one input as outside bytes reach the program (an import file, a catalogue
// answer, a web page, a book link), runs it through the code that reads such input, and aborts when an
// invariant of the result does not hold. libFuzzer drives them (driver/FuzzerMain.cpp, built by
// scripts/fuzz.sh with sanitizers); the replay test runs every file of their corpora on every test run.

#include <QByteArray>
#include <span>

namespace fuzz {

struct Target {
    // The target's name, also the name of its corpus folder.
    const char* name;
    void (*run)(const QByteArray& input);
};

// Every target.
std::span<const Target> targets();
// The target of that name; nullptr when there is none.
const Target* target(const char* name);

} // namespace fuzz

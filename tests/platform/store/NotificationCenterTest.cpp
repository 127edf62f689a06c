/*
 * Checks which observers a post reaches, on which thread they run, and when a registration ends.
 * Each test has a center of its own, so registrations don't mix, and handlers write to captured
 * locals that are compared after the post returns.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

TEST(NotificationCenter, PostsReachMatchingObserversOnThePostingThread) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<QString> seen;
    std::thread::id thread;
    auto any = center.addObserver(QStringLiteral("a"), nullptr, [&](const Notification& n) {
        seen.push_back(QStringLiteral("any:") + n.userInfo.value(QStringLiteral("k")).toString());
        thread = std::this_thread::get_id();
    });
    auto fromSender = center.addObserver(
        QStringLiteral("a"), &sender, [&](const Notification&) { seen.push_back(QStringLiteral("sender")); });
    auto otherName = center.addObserver(QStringLiteral("b"), nullptr,
                                        [&](const Notification&) { seen.push_back(QStringLiteral("b")); });
    // The name "a" with &other as sender matches only the observer that accepts any sender, so one
    // entry is expected.
    std::thread poster([&] { center.post(QStringLiteral("a"), &other, {{QStringLiteral("k"), 1}}); });
    // Read before join(), after which the thread object no longer has an id.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("any:1")});
    EXPECT_EQ(thread, posterId);
    // Now both observers of "a" match: 1 entry plus 2 makes 3.
    center.post(QStringLiteral("a"), &sender);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(NotificationCenter, RegistrationsEndWithTheirTokenOrObserver) {
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
    auto observer = std::make_shared<int>(0);
    center.addObserver(observer, QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 2);
    token.reset();
    // The center must not keep the observer alive: its registration ends with the last shared
    // pointer, so calls stays at 2.
    observer.reset();
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 2);

    auto kept = std::make_shared<int>(0);
    center.addObserver(kept, QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(kept, QStringLiteral("m"), nullptr, [&](const Notification&) { ++calls; });
    // Ends the registration for "n" only; of the next two posts just "m" counts, 2 + 1 = 3.
    center.removeObserver(kept.get(), QStringLiteral("n"));
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("m"));
    EXPECT_EQ(calls, 3);
    center.removeObserver(kept.get());
    center.post(QStringLiteral("m"));
    EXPECT_EQ(calls, 3);
}

TEST(NotificationCenter, HandlersMayChangeRegistrationsWhilePosting) {
    NotificationCenter center;
    int calls = 0;
    // Declared ahead of the first handler, which captures it by reference, and assigned before the
    // post.
    NotificationCenter::Token second;
    auto first = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) {
        ++calls;
        second.reset(); // removing another registration during the post
        center.post(QStringLiteral("inner"));
    });
    // Adds 100 so the total tells who ran: 1 for the first handler alone, 101 had the removed one
    // still been called.
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { calls += 100; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

} // namespace

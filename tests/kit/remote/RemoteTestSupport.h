#pragma once
// Stand-ins for the neighbours of the catalogue repositories (the stored library, a lower catalogue) and
// waiting for completions that arrive on background threads.

#include "kit/model/Book.h"
#include "kit/remote/LocalBookLookup.h"
#include "kit/remote/RemoteBookRepository.h"
#include "platform/dispatch/DispatchQueue.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace remotetest {

using shelvara::Book;
using BooksResult = platform::Result<QList<Book>>;

// Collects the one answer of a search and counts how often the completion ran. The completion holds the
// state it writes, so that a completion still finishing on its thread never outlives it when the waiting
// test has already moved on.
class Answer {
public:
    shelvara::RemoteBookRepository::Completion completion() {
        return [state = m_state](BooksResult result) {
            const bool onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
            std::lock_guard lock(state->mutex);
            ++state->calls;
            state->onGuiThread = onGui;
            if (state->calls == 1)
                state->promise.set_value(std::move(result));
        };
    }
    bool arrived() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls > 0;
    }
    // Waits for the answer (false after the timeout) and returns it.
    BooksResult wait(std::chrono::milliseconds timeout = testsupport::patience) {
        if (m_future.wait_for(timeout) != std::future_status::ready) {
            ADD_FAILURE() << "no answer within the timeout";
            return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
        }
        return m_future.get();
    }
    int calls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    bool onGuiThread() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->onGuiThread;
    }

private:
    struct State {
        std::mutex mutex;
        int calls = 0;
        bool onGuiThread = false;
        std::promise<BooksResult> promise;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::future<BooksResult> m_future = m_state->promise.get_future();
};

// The stored library: answers from a fixed list (matched on any identifier) on a queue of its own.
class FakeLocalBookLookup : public shelvara::LocalBookLookup {
public:
    struct Call {
        QList<QString> identifiers;
        std::optional<int> limit;
    };

    void fetchBooks(const QList<QString>& identifiers, std::optional<int> limit,
                    Completion completion) override {
        QList<Book> found;
        std::optional<platform::Error> failure;
        {
            std::lock_guard lock(m_mutex);
            m_calls.append({identifiers, limit});
            failure = m_failure;
            for (const Book& book : m_stored) {
                const QList<std::optional<QString>> ids{book.id, book.isbn10, book.isbn13, book.googleId,
                                                        book.goodreadsId};
                for (const auto& id : ids) {
                    if (id && identifiers.contains(*id)) {
                        found.append(book);
                        break;
                    }
                }
            }
        }
        if (limit && found.size() > *limit)
            found = found.mid(0, *limit);
        m_queue.async([found, failure, completion = std::move(completion)] {
            if (failure)
                completion(platform::fail(*failure));
            else
                completion(found);
        });
    }

    void store(const Book& book) {
        std::lock_guard lock(m_mutex);
        m_stored.append(book);
    }
    void failWith(platform::Error error) {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(error);
    }
    QList<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    QList<Book> m_stored;
    QList<Call> m_calls;
    std::optional<platform::Error> m_failure;
    platform::DispatchQueue m_queue{QStringLiteral("fake-store-queue")};
};

// A lower catalogue that records every call and answers with a fixed result on a queue of its own.
class FakeRemoteBookRepository : public shelvara::RemoteBookRepository {
public:
    struct Call {
        QString kind; // "isbn", "name" or "title"
        QList<std::optional<QString>> arguments;
        bool addLocalInfo = false;
    };

    explicit FakeRemoteBookRepository(BooksResult answer) : m_answer(std::move(answer)) {}

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override {
        record({QStringLiteral("isbn"), {isbn}, addLocalInfo}, std::move(completion));
    }
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override {
        record({QStringLiteral("name"), {name}, addLocalInfo}, std::move(completion));
    }
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override {
        record({QStringLiteral("title"), {title, authors, language}, addLocalInfo}, std::move(completion));
    }
    std::optional<QString> thumbnailRemoteImageUrl(const Book&) const override {
        return QStringLiteral("lower-cover");
    }

    QList<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void record(Call call, Completion completion) {
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(std::move(call));
        }
        m_queue.async([answer = m_answer, completion = std::move(completion)] { completion(answer); });
    }

    mutable std::mutex m_mutex;
    BooksResult m_answer;
    QList<Call> m_calls;
    platform::DispatchQueue m_queue{QStringLiteral("fake-lower-queue")};
};

inline QList<QString> titles(const QList<Book>& books) {
    QList<QString> list;
    for (const Book& book : books)
        list.append(book.title.value_or(QStringLiteral("<none>")));
    return list;
}

} // namespace remotetest

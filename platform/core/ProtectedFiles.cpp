/*
 * Keeps one list for the whole process of file identities, each with a count, behind a mutex. Each
 * add needs a matching remove with an equal identity. A path is checked by the identity of what
 * stands there now, not by its spelling.
 */
#include "platform/core/ProtectedFiles.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Protected {
    std::mutex mutex;
    std::vector<std::pair<FileIdentity, int>> files; // with how many times each was added
};

Protected& registry() {
    // Never destroyed, so that code still running while the process exits can use it.
    static Protected* shared = new Protected(); // lives for the process
    return *shared;
}

} // namespace

void ProtectedFiles::add(const FileIdentity& file) {
    std::lock_guard lock(registry().mutex);
    auto& files = registry().files;
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.first == file; });
    if (found != files.end())
        ++found->second;
    else
        files.emplace_back(file, 1);
}

void ProtectedFiles::remove(const FileIdentity& file) {
    std::lock_guard lock(registry().mutex);
    auto& files = registry().files;
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.first == file; });
    // A file added twice goes from 2 to 1 and stays listed; the next remove erases it. An unlisted
    // file is ignored.
    if (found != files.end() && --found->second == 0)
        files.erase(found);
}

bool ProtectedFiles::contains(const QString& path) {
    // Looked up before the lock is taken, so a slow disk holds up no other thread.
    const std::optional<FileIdentity> file = FileIdentity::at(path);
    if (!file)
        return false;
    std::lock_guard lock(registry().mutex);
    const auto& files = registry().files;
    return std::any_of(files.begin(), files.end(), [&](const auto& entry) { return entry.first == *file; });
}

} // namespace platform

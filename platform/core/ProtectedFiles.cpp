#include "platform/core/ProtectedFiles.h"

#include <QFile>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Protected {
    std::mutex mutex;
    std::vector<std::pair<ProtectedFiles::Identity, int>> files; // with how many times each was added
};

Protected& registry() {
    static Protected* shared = new Protected(); // lives for the process
    return *shared;
}

} // namespace

void ProtectedFiles::add(const Identity& file) {
    std::lock_guard lock(registry().mutex);
    auto& files = registry().files;
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.first == file; });
    if (found != files.end())
        ++found->second;
    else
        files.emplace_back(file, 1);
}

void ProtectedFiles::remove(const Identity& file) {
    std::lock_guard lock(registry().mutex);
    auto& files = registry().files;
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.first == file; });
    if (found != files.end() && --found->second == 0)
        files.erase(found);
}

bool ProtectedFiles::contains(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const Identity file{quint64(info.st_dev), quint64(info.st_ino)};
    std::lock_guard lock(registry().mutex);
    const auto& files = registry().files;
    return std::any_of(files.begin(), files.end(), [&](const auto& entry) { return entry.first == file; });
}

} // namespace platform

#pragma once
// Where the programs keep their files: the group container that all three share (the store) and the
// per-user configuration folder (preferences). Both honour an environment override, which tests use.

#include <QString>
#include <optional>

namespace platform {

class Paths {
public:
    // SHELVARA_GROUP_CONTAINER, else $XDG_DATA_HOME/shelvara/group.com.quandrel.shelvara.coredata.
    // Created with mode 0700 when missing; the default folder is also kept to its owner when it exists
    // (restrictToOwner), while a folder named by the variable keeps its mode (it may be shared on purpose).
    // nullopt when it cannot be created.
    static std::optional<QString> groupContainer();
    // Whether SHELVARA_GROUP_CONTAINER names the folder.
    static bool groupContainerIsShared();
    // Takes every permission of group and others from the file or folder when the user owns it (0644
    // becomes 0600, 0755 becomes 0700); whether it did. Symbolic links are followed.
    static bool restrictToOwner(const QString& path);
    // SHELVARA_CONFIG_DIR, else $XDG_CONFIG_HOME/shelvara. Created 0700; nullopt when impossible.
    static std::optional<QString> configDir();
    // Creates the folder and its parents when missing, restricting the folder itself to its owner.
    static bool ensurePrivateDir(const QString& path);
    // The user's state folder, which every session of the user shares: $XDG_STATE_HOME when it is an
    // absolute path, else ~/.local/state. Whether or not it exists.
    static QString stateHome();
    // The user's runtime folder ($XDG_RUNTIME_DIR when it is an absolute path), emptied when the user's
    // last session ends; empty when there is none.
    static QString runtimeFolder();
    // The folder groupContainer() uses, whether or not it exists.
    static QString groupContainerLocation();
    // Why ensurePrivateDir() fails for the path, as a sentence naming the folder at fault: a file stands
    // where a folder should be, a folder is not writable, or the folder cannot be made.
    static QString folderProblem(const QString& path);
};

} // namespace platform

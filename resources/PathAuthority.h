// CPathAuthority: the one gate for file names that come from scripts, archives and
// settings, and the one walker that splits paths into units and components.
//
// A name is normalised once, with the same unit rule as the disk layer
// (PathUnitLength), so the component boundaries the check sees are exactly the ones
// the disk layer acts on: a Shift_JIS or UTF-8 character whose last byte is '\'
// never counts as a separator here or there. A name is refused when it is absolute
// (leading '\' or '/', a drive letter), holds a NUL byte, is over-long, or climbs
// above its root once "." and ".." are resolved; a refusal is a level-1 log line
// naming the path. There are two roots: the game folder (the disk layer's current
// directory, read and delete) and the save folder (the "SaveDataPath" setting, read,
// write and delete). Paths the engine builds itself (the main archive, the folders
// fixed at start-up, names from the command line) do not come through here. A name
// admitted here is still only a name: the disk layer reaches it beneath its root,
// so a link inside a root that leads out is refused there (see Disk.h).
#pragma once

#include "base/Status.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

class CFileWriter;

class CPathAuthority {
public:
    enum ERoot {
        ROOT_GAME,
        ROOT_SAVE
    };
    enum EAccess {
        ACCESS_READ,
        ACCESS_WRITE,
        ACCESS_DELETE
    };

    // Longest name accepted. Single components are not limited: an archive entry may
    // hold a longer one than a disk would, and the disk simply finds no such file.
    static constexpr size_t kMaxNameLength = 1024;

    // The unit walker. Units follow PathUnitLength; in native mode (paths as the
    // kernel reads them) every byte is a unit, since the kernel splits at every '/'.
    // A separator is a one-byte unit found in `separators`.

    // Components between separators; empty components stay, so n separators give
    // n + 1 components.
    static std::vector<std::string> Split(const std::string& path, const char* separators, bool native = false);
    // Every separator unit replaced by `to`; other units are copied whole.
    static std::string ReplaceSeparators(const std::string& path, const char* separators, char to);
    // Index of the last one-byte unit found in `chars`, or npos.
    static size_t FindLast(const std::string& path, const char* chars);

    // Normalises a name relative to a root: '\' and '/' separate, empty components
    // and "." are dropped, ".." removes the component before it. Fails, with the
    // reason, when the name is refused. An empty result (the root itself) is
    // allowed here; Admit refuses it for file access.
    static CStatus Normalize(const std::string& name, std::string& out);

    // Normalize for a file access under a root, with the level-1 log line on refusal
    // (an empty name is refused without one: nothing was named). Writes go only to
    // the save folder. out is the '\'-separated name relative to the root.
    static CStatus Admit(const std::string& name, EAccess access, ERoot root, std::string& out);
    // Admit, then the engine path of the name under its root.
    static CStatus Locate(const std::string& name, EAccess access, ERoot root, std::string& enginePath);

    // The writer whose queued files an admitted name waits for, so that what a game
    // reads, replaces or lists is never older than what it last wrote (null: none).
    // The writer's owner sets it and clears it before the writer goes.
    static void SetPendingWriter(CFileWriter* writer);
    static CFileWriter* GetPendingWriter();

    // The root folder in engine form; empty means the disk layer's current directory.
    static std::string GetRoot(ERoot root);
    // A normalised name under a root.
    static std::string Place(ERoot root, const std::string& normalised);
};

} // namespace quorvel

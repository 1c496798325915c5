#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

// What a search of the home folder leaves out, shared by the walk and the index so that both
// see the same files.
namespace HomeFolderRules {

// Dependency and build output folders: thousands of files nobody looks for by name.
inline constexpr std::string_view skippedFolders[] = { "node_modules", "__pycache__", "CMakeFiles" };
// Folders of the home's top level that hold application data rather than documents.
inline constexpr std::string_view skippedTopFolders[] = { "snap" };
// A folder holding this file is a cache.
inline constexpr const char* cacheTag = "CACHEDIR.TAG";

inline bool isHidden(std::string_view name) { return name.empty() || name.front() == '.'; }

// Whether a folder of this name is never entered; `inHome` when it lies in the home folder itself.
inline bool isSkippedFolder(std::string_view name, bool inHome)
{
    if (isHidden(name))
        return true;
    if (std::find(std::begin(skippedFolders), std::end(skippedFolders), name) != std::end(skippedFolders))
        return true;
    return inHome && std::find(std::begin(skippedTopFolders), std::end(skippedTopFolders), name) != std::end(skippedTopFolders);
}

} // namespace HomeFolderRules

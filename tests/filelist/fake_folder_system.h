// A file system in the Windows path form (drive roots, network shares, attribute values) for the
// folder scan, the folder add and the drop, with listings that can be made to fail.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "filelist/add_folder.h"
#include "support/paths.h"

namespace orrindale::test {

class FakeWindowsFiles : public FolderScanSystem {
  public:
    struct Folder {
        std::vector<std::string> subfolders;  // names, in listing order
        std::vector<std::string> files;       // names, in listing order
        bool hiddenSystem = false;            // attribute value 22
        int listingError = 0;                 // thrown by the subfolder listing
        bool errorAfterNames = false;         // the names are seen before the failure
    };

    std::map<std::string, Folder> folders;  // by Key(path)
    std::set<std::string> hiddenArchive;    // file paths with attribute value 34
    std::string throwOnExamine;             // a folder whose attribute read fails

    // "D:\" and "\\srv\share" style paths; parents are created as needed.
    Folder& addFolder(const std::string& path) {
        const std::string key = Key(path);
        if (folders.count(key) == 0) {
            folders[key];
            const std::string parent = ParentKey(key);
            if (!parent.empty()) {
                addFolder(parent).subfolders.push_back(NameOf(key));
            }
        }
        return folders[key];
    }
    void addFile(const std::string& path) {
        const std::string key = Key(path);
        addFolder(ParentKey(key)).files.push_back(NameOf(key));
    }

    PathStyle style() const override { return PathStyle::Windows; }
    bool isFolder(const std::string& path) override { return folders.count(Key(path)) != 0; }
    bool passesExamination(const std::string& folder) override {
        const std::string key = Key(folder);
        if (key == throwOnExamine) {
            throw std::runtime_error("Device unavailable");
        }
        return IsRoot(key) || !folders.at(key).hiddenSystem;
    }
    void listSubfolders(const std::string& folder,
                        const std::function<void(const std::string&)>& onSubfolder) override {
        const Folder& f = folders.at(Key(folder));
        if (f.listingError != 0 && !f.errorAfterNames) {
            throw FolderListingError(f.listingError, "listing failed");
        }
        for (const auto& name : f.subfolders) {
            onSubfolder(name);
        }
        if (f.listingError != 0) {
            throw FolderListingError(f.listingError, "listing failed");
        }
    }
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override {
        std::vector<std::string> names;
        const auto it = folders.find(Key(folder));
        if (it != folders.end()) {
            for (const auto& name : it->second.files) {
                if (MatchesWildcard(name, pattern)) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }
    bool isExistingFile(const std::string& path) override {
        const std::string key = Key(path);
        const auto it = folders.find(ParentKey(key));
        if (it == folders.end()) {
            return false;
        }
        const auto& files = it->second.files;
        return std::find(files.begin(), files.end(), NameOf(key)) != files.end();
    }
    bool isHiddenArchiveOnly(const std::string& path) override {
        return hiddenArchive.count(Key(path)) != 0;
    }

    // Paths as Windows resolves them: doubled separators and a trailing one do not matter.
    static std::string Key(const std::string& path) {
        std::string key = FixDoubleBackslashes(path, PathStyle::Windows);
        while (key.size() > 1 && key.back() == '\\' && !IsRoot(key)) {
            key.pop_back();
        }
        return key;
    }
    // The folder holding a path; "" for a drive root or a network share.
    static std::string ParentKey(const std::string& key) {
        const auto cut = key.rfind('\\');
        if (IsRoot(key) || cut == std::string::npos) {
            return {};
        }
        std::string parent = key.substr(0, cut);
        if (parent.size() == 2 && parent[1] == ':') {
            return parent + '\\';
        }
        if (parent.rfind("\\\\", 0) == 0 && parent.find('\\', 2) == std::string::npos) {
            return {};  // "\\srv" alone is no folder
        }
        return parent;
    }
    static std::string NameOf(const std::string& key) { return key.substr(key.rfind('\\') + 1); }
    static bool IsRoot(const std::string& key) {
        return key.size() == 3 && key[1] == ':' && key[2] == '\\';
    }
};

}  // namespace orrindale::test

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarn::test {

// A tree declared as data: folders, files with contents, times and modes, links.
struct TreeFile {
    std::string contents;
    std::int64_t modified = 1'700'000'000;   // seconds since the epoch
    std::uint32_t mode = 0644;
};
struct TreeLink {
    std::string target;
};
struct TreeFolder;
using TreeEntry = std::variant<TreeFile, TreeLink, TreeFolder>;
struct TreeFolder {
    std::map<std::string, TreeEntry> entries;
    std::uint32_t mode = 0755;
};

// A temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string operator/(const std::string& relative) const;

private:
    std::string m_path;
};

// Writes the tree under `root` (created when missing).
void writeTree(const std::string& root, const TreeFolder& tree);
void writeFile(const std::string& path, const std::string& contents,
               std::int64_t modified = 1'700'000'000, std::uint32_t mode = 0644);
void makeFolder(const std::string& path, std::uint32_t mode = 0755);
[[nodiscard]] std::string readFile(const std::string& path);
[[nodiscard]] bool entryExists(const std::string& path);  // without following links
[[nodiscard]] std::int64_t modifiedSeconds(const std::string& path);  // of the entry itself
[[nodiscard]] std::uint32_t modeOf(const std::string& path);

// One line per entry below root, sorted, describing kind, mode, mtime (files and links),
// contents or link target: two trees with the same listing hold the same entries.
[[nodiscard]] std::vector<std::string> describeTree(const std::string& root);

// Names of the entries of one folder, sorted, including hidden ones.
[[nodiscard]] std::vector<std::string> folderNames(const std::string& folder);

} // namespace tarn::test

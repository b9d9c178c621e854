#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pal/PortableFile.h"

namespace vesk {

namespace {

std::string_view View(const char* text) { return text ? text : ""; }

CBasicString<char> Copy(std::string_view text) {
    return {text.data(), static_cast<int>(text.size())};
}

std::string_view WithoutLeadingSlash(std::string_view path) {
    return path.substr(path.starts_with('/') ? 1 : 0);
}

std::string_view WithoutTrailingSlash(std::string_view path) {
    return path.substr(0, path.size() - (path.ends_with('/') ? 1 : 0));
}

// The path from the start of a component on.
std::optional<std::string_view> FindPathComponent(std::string_view path, int index) {
    if (path.empty() || index < 0) return std::nullopt;
    path = WithoutLeadingSlash(path);
    for (; index > 0; --index) {
        const std::size_t slash = WithoutTrailingSlash(path).find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        path.remove_prefix(slash + 1);
    }
    return path;
}

int ExtensionStart(const CBasicString<char>& name) {
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name.GetLength() : dot;
}

}  // namespace

int CPortableFile::Split_GetPathComponentCount(const char* path) {
    if (View(path).empty()) return 0;
    return 1 + std::ranges::count(WithoutTrailingSlash(WithoutLeadingSlash(path)), '/');
}

CBasicString<char> CPortableFile::Split_GetPathComponent(const char* path, int index) {
    const std::string_view rest = FindPathComponent(View(path), index).value_or("");
    return Copy(rest.substr(0, rest.find('/')));
}

CBasicString<char> CPortableFile::Split_CutLeft(const char* path, int count) {
    return Copy(FindPathComponent(View(path), count).value_or(""));
}

CBasicString<char> CPortableFile::Split_CutRight(const char* path, int count) {
    std::string_view kept = View(path);
    if (count > 0) {
        const auto cut = FindPathComponent(kept, Split_GetPathComponentCount(path) - count);
        kept.remove_suffix(cut.value_or(kept).size());
    }
    return Copy(WithoutTrailingSlash(kept));
}

CBasicString<char> CPortableFile::ParentOf(const char* path) {
    const CBasicString<char> parent = Split_CutRight(path, 1);
    if (!parent.IsEmpty()) return parent;
    return View(path).starts_with('/') ? "/" : ".";
}

CBasicString<char> CPortableFile::LastComponentOf(const char* path) {
    return Split_GetPathComponent(path, Split_GetPathComponentCount(path) - 1);
}

CBasicString<char> CPortableFile::Split_GetPath(const char* path) {
    if (IsDirectory(path)) return path;
    return Split_CutRight(path, 1);
}

CBasicString<char> CPortableFile::Split_GetFileName(const char* path) {
    if (IsDirectory(path)) return {};
    return LastComponentOf(path);
}

CBasicString<char> CPortableFile::Split_GetFileWithoutExt(const char* path) {
    const CBasicString<char> name = Split_GetFileName(path);
    return name.Left(ExtensionStart(name));
}

CBasicString<char> CPortableFile::Split_GetExtension(const char* path) {
    const CBasicString<char> name = Split_GetFileName(path);
    return name.Mid(ExtensionStart(name));
}

CBasicString<char> CPortableFile::Combine(int absolute, int count,
                                          std::initializer_list<const char*> components) {
    std::string path = absolute ? "/" : "";
    for (int i = 0; i < count && i < std::ssize(components); ++i) {
        const std::string_view component = View(std::data(components)[i]);
        if (i == 0 && component.starts_with('/')) path = '/';
        const std::string_view bare = WithoutTrailingSlash(WithoutLeadingSlash(component));
        if (!bare.empty()) path.append(bare).push_back('/');
    }
    return Copy(WithoutTrailingSlash(path));
}

CBasicString<char> CPortableFile::MakeAbsolute(const char* path) {
    char directory[PATH_MAX];
    if (IsDirectory(path)) return realpath(path, directory);
    if (!realpath(ParentOf(path), directory)) return {};
    const CBasicString<char> name = LastComponentOf(path);
    if (name.IsEmpty()) return directory;
    return CombinePathComponents(0, 2, directory, name);
}

}  // namespace vesk

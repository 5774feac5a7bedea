#pragma once

#include <kp/Export.h>
#include <kpString/IString.h>

#include <filesystem>

namespace kpOS {

/// A file name in Unicode, with its parts. '/' separates directories everywhere, and '\' does too on Windows.
class KPGEOM_API Filename {
public:
    Filename() = default;
    Filename(kpString::IString name) : name_(std::move(name)) { }
    /// UTF-8 text.
    Filename(const char* name) : name_(name) { }
    /// `name` inside `directory`.
    Filename(const Filename& directory, const kpString::IString& name) : name_(join(directory.name_, name).name_) { }

    /// `name` inside `directory`; just `name` when the directory is empty.
    static Filename join(const kpString::IString& directory, const kpString::IString& name);

    const kpString::IString& name() const { return name_; }
    bool empty() const { return name_.empty(); }

    /// The directory part: "a/b" of "a/b/c.obj", "/" of "/c.obj", and "." of a bare name, so that appending
    /// "/" and another name always names a file beside this one.
    kpString::IString dirname() const;
    /// The last part: "c.obj" of "a/b/c.obj".
    kpString::IString basename() const;
    /// The last part without its extension: "c" of "a/b/c.obj", "c.tar" of "c.tar.gz", "c" of "c".
    kpString::IString baseTrunk() const;

    /// The system's form of the name, for opening file streams.
    std::filesystem::path nativePath() const;

    friend bool operator==(const Filename& a, const Filename& b) { return a.name_ == b.name_; }

private:
    kpString::IString name_;
};

} // namespace kpOS

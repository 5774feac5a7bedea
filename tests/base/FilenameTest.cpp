/*
 * Checks how kpOS::Filename splits a path into directory, base name and trunk, how it joins a
 * directory with a name, and whether a name outside ASCII reaches the file system intact. The
 * first two tests compare strings only. The last one writes a real file in the temporary
 * directory, reads it back and removes it.
 */
#include <kpOS/File.h>
#include <kpOS/Filename.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(Filename, Parts)
{
    struct Case {
        const char* name;
        const char* dirname;
        const char* basename;
        const char* baseTrunk;
    };
    // The trunk loses the last extension only, so c.tar.gz gives c.tar, and a leading dot starts
    // no extension.
    const Case cases[] = {
        {"a/b/c.obj", "a/b", "c.obj", "c"},
        {"c.obj", ".", "c.obj", "c"},
        {"/c.obj", "/", "c.obj", "c"},
        {"a//c.tar.gz", "a", "c.tar.gz", "c.tar"},
        {"dir/noext", "dir", "noext", "noext"},
        {"dir/.hidden", "dir", ".hidden", ".hidden"},
        {"", ".", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kpOS::Filename name(c.name);
        EXPECT_EQ(name.dirname().asUTF8().str(), c.dirname);
        EXPECT_EQ(name.basename().asUTF8().str(), c.basename);
        EXPECT_EQ(name.baseTrunk().asUTF8().str(), c.baseTrunk);
    }
}

TEST(Filename, JoinsDirectoryAndName)
{
    EXPECT_EQ(kpOS::Filename::join("a/b", "c.mtl").name().asUTF8().str(), "a/b/c.mtl");
    EXPECT_EQ(kpOS::Filename::join("a/", "c.mtl").name().asUTF8().str(), "a/c.mtl");
    EXPECT_EQ(kpOS::Filename::join("", "c.mtl").name().asUTF8().str(), "c.mtl");
    const kpOS::Filename obj("models/part.obj");
    EXPECT_EQ(kpOS::Filename(kpOS::Filename(obj.dirname()), "part.mtl").name().asUTF8().str(), "models/part.mtl");
}

TEST(Filename, OpensFilesWithNamesOutsideASCII)
{
    const auto directory = std::filesystem::temp_directory_path();
    const kpOS::Filename name(kpOS::Filename::join(directory.string().c_str(), L"W\u00FCrfel \u20AC.txt"));

    std::FILE* file = kpOS::fopen(name.name(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("42\n", file);
    std::fclose(file);

    // Written through name() but read through nativePath(): both must lead to the same file on
    // disk.
    std::ifstream stream(name.nativePath());
    int value = 0;
    stream >> value;
    EXPECT_EQ(value, 42);
    stream.close();
    EXPECT_TRUE(std::filesystem::remove(name.nativePath()));
    // Opening a removed file for reading must give null, not create it.
    EXPECT_EQ(kpOS::fopen(name.name(), "r"), nullptr);
}

} // namespace

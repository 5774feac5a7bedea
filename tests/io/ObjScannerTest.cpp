#include <DecimalCommaLocale.h>
#include <ScratchDir.h>
#include <kpGeom/io/MeshObjFile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// The lexical rules of the OBJ grammar reader, seen through what it reads: tokens, line numbers, batches.

using kpGeom::MeshObjFile;

namespace {

struct Read {
    kpUtil::Error error;
    kp::Reference<MeshObjFile> file = kp::makeReference<MeshObjFile>();
};

Read readObj(std::string_view text)
{
    const kpTest::ScratchDir dir;
    Read read;
    read.error = kpGeom::meshReadObj2(dir.write("scan.obj", text).c_str(), read.file);
    return read;
}

std::string parseFailure(int line, const char* what)
{
    return "Parse failed on line " + std::to_string(line) + ": " + what + "\n";
}

std::string unrecognized(int line)
{
    return "Unrecognized input on line " + std::to_string(line);
}

TEST(ObjScanner, NumbersReadWithAPointInEveryLocale)
{
    const kpTest::DecimalCommaLocale comma;
    // Integers, reals with a point or an exponent in every form, and an integer beyond int as a coordinate.
    const Read read = readObj("v 1 2.5 -3e2\nv 1. .5 +1E-1\nv -.25 7 3000000000\n");
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    const auto& v = read.file->vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], kpLinear::PointFlt(1.0f, 2.5f, -300.0f));
    EXPECT_EQ(v[1], kpLinear::PointFlt(1.0f, 0.5f, 0.1f));
    EXPECT_EQ(v[2], kpLinear::PointFlt(-0.25f, 7.0f, 3e9f));
}

TEST(ObjScanner, TokenRules)
{
    struct Case {
        const char* name;
        const char* text;
        std::string error; // empty: the file reads
    };
    const Case cases[] = {
        {"an empty file", "", ""},
        {"tabs separate like blanks", "v\t1\t2\t3\n", ""},
        {"a keyword inside a longer word is a name", "vt1 0 0\n",
            parseFailure(1, "expected OBJ statement or end of file")},
        {"1.5e is a real and a name", "v 1.5e 0 0\n", parseFailure(1, "expecting number")},
        {"a name may hold # and /", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a#b/c\nf 1 2 3\n", ""},
        {"an underscore", "_\n", unrecognized(1)},
        {"a byte above 127", "v 0 0 0\ng caf\xc3\xa9\n", unrecognized(2)},
        {"a lone carriage return", "v 0 0 0\rv 0 0 0\n", unrecognized(1)},
        {"a sign without a digit", "v - 0 0\n", unrecognized(1)},
        {"a slash without digits before it", "f /1 2 3\n", unrecognized(1)},
        {"both line ends count one line", "v 0 0 0\r\nv 0 0 0\nv 0 0 0\r\nf 1 2 4\r\n",
            parseFailure(4, "invalid vertex index")},
        {"a comment line counts", "# note\nv 0 0\n", parseFailure(2, "expecting number")},
        {"a comment after a statement takes the line end", "v 0 0 0 # note\nv 1 0\n",
            parseFailure(2, "expecting number")},
        {"a comment on the last line needs no line end", "v 0 0 0\n# end", ""},
        {"the last line needs no line end", "v 0 0 0", ""},
        {"a comment broken by a lone carriage return", "# a\rb\nv 0 0 0\n", unrecognized(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readObj(c.text);
        EXPECT_EQ(read.error.message().str(), c.error);
        EXPECT_EQ(read.error.code(), c.error.empty() ? 0 : c.error.starts_with("Parse") ? 2 : 1);
    }
    // A zero byte is no character of any token.
    const Read zero = readObj(std::string_view("v 0 0 0\n\0\n", 10));
    EXPECT_EQ(zero.error.message().str(), unrecognized(2));
}

TEST(ObjScanner, IndexGroupsSplitIntoTheirParts)
{
    // 1-5 is one piece whose value is the integer it starts with.
    const Read read = readObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\n"
                              "f 1/2/1 2//1 +3/1-5/\n");
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    ASSERT_EQ(read.file->groups.size(), 1);
    const auto& corners = read.file->groups[0]->corners;
    ASSERT_EQ(corners.size(), 3);
    EXPECT_EQ(corners[0], (kpGeom::ObjCorner {0, 1, 0}));
    EXPECT_EQ(corners[1], (kpGeom::ObjCorner {1, -1, 0}));
    EXPECT_EQ(corners[2], (kpGeom::ObjCorner {2, 0, -1}));
}

TEST(ObjScanner, BatchesAreInvisibleToTheReader)
{
    // Lines of one token and long lines of many, a line far longer than a read block, and a fault far into the
    // file: the reader sees every token, on its line.
    constexpr int vertexCount = 3000;
    std::string text;
    for (int i = 0; i < vertexCount; ++i) {
        text += "v " + std::to_string(i) + " 0 0\n";
        if (i % 7 == 0)
            text += "\n";
    }
    std::string polygon = "f";
    for (int i = 1; i <= vertexCount; ++i)
        polygon += " " + std::to_string(i);
    const std::string longName(100000, 'n');
    text += polygon + "\ng " + longName + "\n" + polygon + "\n";
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';

    const Read read = readObj(text);
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    ASSERT_EQ(read.file->vertices.size(), std::size_t(vertexCount));
    EXPECT_EQ(read.file->vertices.back().x, float(vertexCount - 1));
    ASSERT_EQ(read.file->groups.size(), 2);
    EXPECT_EQ(read.file->groups[1]->name.asUTF8().str(), longName);
    for (const auto& group : read.file->groups) {
        ASSERT_EQ(group->cornerCounts.size(), 1);
        EXPECT_EQ(group->cornerCounts[0], vertexCount);
        EXPECT_EQ(group->corners.back().vertex, vertexCount - 1);
    }

    EXPECT_EQ(readObj(text + "f 1 2 0\n").error.message().str(), parseFailure(lines + 1, "invalid zero vertex index"));
    EXPECT_EQ(readObj(text + "v 0 0 0 _\n").error.message().str(), unrecognized(lines + 1));
}

TEST(ObjScanner, LinesOfAnyLengthReadTheSameWhateverFallsAtABlockEnd)
{
    // A line that outgrows a read block of 64 KiB is judged before the rest of it arrives; the byte at the end of
    // the block may then be the first of a token that reads only whole: a sign, a leading point, the sign inside
    // an index group. Blanks before the token put that byte at the end of the first block, and of later ones.
    struct Case {
        const char* name;
        const char* head; // then blanks, then the tail
        const char* tail;
        std::size_t critical; // the byte of the tail that falls at the block end
    };
    const Case cases[] = {
        {"a negative index", "f 1 2", " -1", 1},
        {"a positive sign", "f", " +1 +2 +3", 1},
        {"a leading point", "v 0.25 1", " .5", 1},
        {"a sign and a point", "v 0.25 1", " -.5", 1},
        {"a point after a sign", "v 0.25 1", " -.5", 2},
        {"the sign inside an index group", "f 1/1 2/2", " 3/-1", 3},
        {"a line end of two bytes", "f 1 2 3", "\r\n", 0},
    };
    const std::string lists = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    for (const Case& c : cases)
        for (const std::size_t blockEnd : {std::size_t(1) << 16, std::size_t(1) << 17, std::size_t(1) << 18}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(blockEnd));
            const std::string tail = c.tail;
            const std::string line = std::string(c.head) +
                std::string(blockEnd - 1 - std::strlen(c.head) - c.critical, ' ') + tail +
                (tail.ends_with('\n') ? "" : "\n");
            ASSERT_EQ(line[blockEnd - 1], tail[c.critical]);
            const Read padded = readObj(lists + line + "v 2 2 2\n");
            const Read plain = readObj(lists + c.head + tail + (tail.ends_with('\n') ? "" : "\n") + "v 2 2 2\n");
            ASSERT_FALSE(plain.error) << plain.error.message().c_str();
            ASSERT_FALSE(padded.error) << padded.error.message().c_str();
            EXPECT_EQ(padded.file->vertices, plain.file->vertices);
            ASSERT_EQ(padded.file->groups.size(), plain.file->groups.size());
            if (!plain.file->groups.empty()) {
                EXPECT_EQ(padded.file->groups[0]->corners, plain.file->groups[0]->corners);
            }
        }
}

TEST(ObjScanner, FaultsBeforeTheFirstTokensArriveLeaveTheFileUntouched)
{
    const kpTest::ScratchDir dir;
    const auto file = kp::makeReference<MeshObjFile>();
    file->name = "kept";
    file->vertices.emplace_back(1.0f, 2.0f, 3.0f);

    const std::string missing = dir.file("missing.obj");
    const kpUtil::Error notThere = kpGeom::meshReadObj2(missing.c_str(), file);
    EXPECT_EQ(notThere.code(), 1);
    EXPECT_EQ(notThere.message().str(), "Cannot open file: " + missing);

    const kpUtil::Error lexical = kpGeom::meshReadObj2(dir.write("bad.obj", "v 4 5 6\nv 7 8 _\n").c_str(), file);
    EXPECT_EQ(lexical.message().str(), unrecognized(2));

    // A directory opens but cannot be read; a device of zeros never ends its first line.
    EXPECT_EQ(kpGeom::meshReadObj2(dir.path().string().c_str(), file).code(), 1);
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(kpGeom::meshReadObj2("/dev/zero", file).message().str(), unrecognized(1));
    }

    EXPECT_EQ(file->name.asUTF8().str(), "kept");
    EXPECT_EQ(file->vertices.size(), 1u);
}

} // namespace

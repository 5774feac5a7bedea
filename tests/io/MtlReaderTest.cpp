/*
 * Tests the material file reader through real files: what each statement stores, which layouts it
 * accepts, how it reports faults and how it treats the caller's list. Most tests pass a text to
 * `readMtl`, which writes it to a scratch file and hands back the error together with the
 * materials. Tables of cases then compare the names and the exact message. The last test calls the
 * reader directly, because it needs one list to live across several calls.
 */
#include <DecimalCommaLocale.h>
#include <ScratchDir.h>
#include <kpGeom/io/MeshObjMaterial.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using kpGeom::MeshObjMaterial;
using Materials = kp::vector<kp::Reference<MeshObjMaterial>>;

namespace {

// Error and list are kept side by side because a faulty file can still yield materials.
struct Read {
    kpUtil::Error error;
    Materials materials;
};

// The scratch folder lives only for this call, so the tests look at what the reader stored and not
// at the file.
Read readMtl(std::string_view text)
{
    const kpTest::ScratchDir dir;
    Read read;
    read.error = kpGeom::meshReadObjMaterial(dir.write("m.mtl", text).c_str(), read.materials);
    return read;
}

std::string parseFailure(int line, const char* what)
{
    return "Parse failed on line " + std::to_string(line) + ": " + what + "\n";
}

// Keeps file order and repeated names, so that one comparison checks both.
std::vector<std::string> names(const Materials& materials)
{
    std::vector<std::string> result;
    for (const auto& m : materials)
        result.push_back(m->name().asUTF8().str());
    return result;
}

TEST(MtlReader, EveryStatementSetsItsValueAndFlag)
{
    // Numbers in the file use a point whatever the locale, so 0.25 must not stop at the point
    // while a decimal comma is in force.
    const kpTest::DecimalCommaLocale comma;
    const Read read = readMtl("newmtl wood\n"
                              "Ka 0.25 0.5 1\nKd 1 0.5 0\nKs .125 2e-1 3\nTf 0 1 0\n"
                              "illum 2\nNs 96.5\nTr 0.25\nNi 1.45\n"
                              "map_Ka a.png\nmap_Kd textures\\wood.png\nmap_Ks s/t.tga\n");
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    ASSERT_EQ(read.materials.size(), 1);
    const MeshObjMaterial& m = *read.materials[0];
    EXPECT_EQ(m.name().asUTF8().str(), "wood");
    // The eight statements that carry numbers (Ka, Kd, Ks, Tf, illum, Ns, Tr, Ni) fill the eight
    // low bits. The three map lines add no bit beyond them; a map that was not given shows as an
    // empty name.
    EXPECT_EQ(m.flags(), 255u);
    // Files give three components; the fourth is 1 in every colour read here.
    EXPECT_EQ(m.ambient(), (MeshObjMaterial::Color {0.25f, 0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(m.diffuse(), (MeshObjMaterial::Color {1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(m.specular(), (MeshObjMaterial::Color {0.125f, 0.2f, 3.0f, 1.0f}));
    EXPECT_EQ(m.transmissionFilter(), (MeshObjMaterial::Color {0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(m.illum(), 2);
    EXPECT_EQ(m.specularExponent(), 96.5f);
    // "Tr" is stored as written, not as 1 - value.
    EXPECT_EQ(m.dissolve(), 0.25f);
    EXPECT_EQ(m.opticalDensity(), 1.45f);
    EXPECT_EQ(m.mapKa().asUTF8().str(), "a.png");
    EXPECT_EQ(m.mapKd().asUTF8().str(), "textures\\wood.png");
    EXPECT_EQ(m.mapKs().asUTF8().str(), "s/t.tga");
}

TEST(MtlReader, ValuesKeepTheirDefaultsAndFlagsUntilSet)
{
    // The text has no line end, so the end of the file must complete the statement as well.
    const Read bare = readMtl("newmtl plain");
    ASSERT_FALSE(bare.error) << bare.error.message().c_str();
    ASSERT_EQ(bare.materials.size(), 1);
    const MeshObjMaterial& m = *bare.materials[0];
    EXPECT_EQ(m.flags(), 0u);
    EXPECT_EQ(m.diffuse(), (MeshObjMaterial::Color {0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(m.dissolve(), 0.0f);
    EXPECT_TRUE(m.mapKd().empty());

    // "d" and "Tr" write the same value and set the same flag, so the later line wins: 0.5, then
    // 0.75.
    const Read later = readMtl("newmtl a\nd 0.5\nTr 0.75\nKd 1 1 1\n");
    ASSERT_FALSE(later.error);
    EXPECT_EQ(later.materials[0]->dissolve(), 0.75f);
    EXPECT_EQ(later.materials[0]->flags(), MeshObjMaterial::HasDissolve | MeshObjMaterial::HasDiffuse);
}

TEST(MtlReader, AcceptsBlankLinesCommentsAndEmissionAnywhere)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> materials;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"only comments", "# one\n# two", {}},
        {"blank lines before the first material", "\n  \n# c\r\nnewmtl a\n", {"a"}},
        {"a comment after a statement", "newmtl a # first\nKd 1 1 1 # white\nnewmtl b\n", {"a", "b"}},
        {"a comment on the last line without a line end", "newmtl a\nKd 1 1 1\n# end", {"a"}},
        {"the emission line of our own writer, between blank lines",
            "newmtl mat0\nNs 100.0\nd 1.0\nillum 2\nKd 0.5 1 0\nKa 1.0 1.0 1.0\nKs 1.0 1.0 1.0\nKe 0.0 0.0 0.0\n\n"
            "newmtl mat1\nKe 0.0 0.0 0.0\n\n",
            {"mat0", "mat1"}},
        {"names repeat, in file order", "newmtl a\r\nnewmtl b\r\nnewmtl a\r\n", {"a", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readMtl(c.text);
        EXPECT_FALSE(read.error) << read.error.message().c_str();
        EXPECT_EQ(names(read.materials), c.materials);
    }
    // Index 5 is the case with the emission line, so a case added before it shifts this number.
    const Read written = readMtl(cases[5].text);
    EXPECT_EQ(written.materials[0]->diffuse(), (MeshObjMaterial::Color {0.5f, 1.0f, 0.0f, 1.0f}));
    // The text has neither Tf nor Ni, so those two bits stay clear; the Ke line is accepted but
    // sets no flag.
    EXPECT_EQ(written.materials[0]->flags(),
        0xffu & ~unsigned(MeshObjMaterial::HasTransmissionFilter | MeshObjMaterial::HasOpticalDensity));
}

// A parse fault drops the material it falls in and keeps those completed before it. With "newmtl
// a", "newmtl b", "Kd 1 1", the third number is missing while b is still open, so only a is kept.
// An unknown statement such as map_Bump instead ends the open material, which is then complete and
// kept; the fault is that no 'newmtl' follows. Blank lines count towards the line number, and
// 3000000000 fails as an integer because it exceeds 32 bits.
TEST(MtlReader, Faults)
{
    struct Case {
        const char* text;
        std::string error;
        std::vector<std::string> kept; // the materials listed before the fault
    };
    const Case cases[] = {
        {"Kd 1 1 1\n", parseFailure(1, "expecting 'newmtl' or end of file"), {}},
        {"newmtl a\nKd 1 0 0\nmap_Bump b.png\nnewmtl c\n", parseFailure(3, "expecting 'newmtl' or end of file"), {"a"}},
        {"newmtl a\nnewmtl b\nKd 1 1\n", parseFailure(3, "expecting number"), {"a"}},
        {"newmtl a\nNs x\n", parseFailure(2, "expecting number"), {}},
        {"newmtl a\nillum 1.5\n", parseFailure(2, "expecting integer"), {}},
        {"newmtl a\nillum 3000000000\n", parseFailure(2, "expecting integer"), {}},
        {"newmtl a\nNs 1 2\n", parseFailure(2, "expecting newline"), {}},
        {"newmtl a\nmap_Kd my file.png\n", parseFailure(2, "expecting newline"), {}},
        {"newmtl\n", parseFailure(1, "expecting name"), {}},
        {"newmtl Kd\n", parseFailure(1, "expecting name"), {}},
        {"newmtl 7\n", parseFailure(1, "expecting name"), {}},
        {"newmtl a b\n", parseFailure(1, "expecting newline"), {}},
        {"newmtl a\nKd 1 1 1\n\n\nNs\n", parseFailure(5, "expecting number"), {}},
        // Every byte that starts no token fails the whole file before anything is read.
        {"newmtl a\nmap_Kd ./a.png\n", "Lexical analysis failed", {}},
        {"newmtl a\nmap_Kd -s 1 1 1 a.png\n", "Lexical analysis failed", {}},
        {"newmtl a\rKd 1 1 1\n", "Lexical analysis failed", {}},
        {"newmtl caf\xc3\xa9\n", "Lexical analysis failed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Read read = readMtl(c.text);
        EXPECT_EQ(read.error.message().str(), c.error);
        // A parse fault has code 2; a file that cannot be split into tokens has code 1 and names
        // no line.
        EXPECT_EQ(read.error.code(), c.error.starts_with("Parse") ? 2 : 1);
        EXPECT_EQ(names(read.materials), c.kept);
    }
}

TEST(MtlReader, LinesOfAnyLengthReadTheSameWhateverFallsAtABlockEnd)
{
    // Blanks put the first byte of a number that reads only whole (a sign, a leading point) at the end of a read
    // block of 64 KiB, or of a later one, where the start of the unfinished line is judged.
    struct Case {
        const char* statement; // then blanks, then the numbers
        const char* numbers;
        MeshObjMaterial::Color diffuse;
    };
    const Case cases[] = {
        {"Kd", " -1 0 0", {-1, 0, 0, 1}},
        {"Kd", " +1 0 0", {1, 0, 0, 1}},
        {"Kd", " .5 0 0", {0.5f, 0, 0, 1}},
        {"Kd", " -.5 0 0", {-0.5f, 0, 0, 1}},
    };
    for (const Case& c : cases)
        for (const std::size_t blockEnd : {std::size_t(1) << 16, std::size_t(1) << 17, std::size_t(1) << 18}) {
            SCOPED_TRACE(std::string(c.numbers) + " at " + std::to_string(blockEnd));
            // Fills up with blanks so that the sign or point, the second character of `numbers`,
            // is byte `blockEnd` of the line. For 65536 and "Kd" that is 2 + 65532 characters,
            // then the blank that starts `numbers`, then the sign at index 65535.
            const std::string line =
                c.statement + std::string(blockEnd - 1 - std::strlen(c.statement) - 1, ' ') + c.numbers + "\n";
            // Guards the arithmetic above: with the byte elsewhere, the test could pass without
            // reaching the case it is for.
            ASSERT_EQ(line[blockEnd - 1], c.numbers[1]);
            const Read read = readMtl("newmtl a\n" + line);
            ASSERT_FALSE(read.error) << read.error.message().c_str();
            ASSERT_EQ(read.materials.size(), 1u);
            EXPECT_EQ(read.materials[0]->diffuse(), c.diffuse);
        }
}

TEST(MtlReader, AppendsToTheListAndFailsOnAMissingFile)
{
    const kpTest::ScratchDir dir;
    Materials materials;
    ASSERT_FALSE(kpGeom::meshReadObjMaterial(dir.write("a.mtl", "newmtl a\n").c_str(), materials));
    // The same list goes into both calls, and the second must add to it without clearing it.
    ASSERT_FALSE(kpGeom::meshReadObjMaterial(dir.write("b.mtl", "newmtl b\n").c_str(), materials));
    EXPECT_EQ(names(materials), (std::vector<std::string> {"a", "b"}));

    // This name was never written to the folder. A missing file gives the same code and message as
    // text that has no valid tokens.
    const kpUtil::Error missing = kpGeom::meshReadObjMaterial(dir.file("none.mtl").c_str(), materials);
    EXPECT_EQ(missing.code(), 1);
    EXPECT_EQ(missing.message().str(), "Lexical analysis failed");
    // A directory opens but cannot be read; a device of zeros never ends its first line.
    EXPECT_EQ(kpGeom::meshReadObjMaterial(dir.path().string().c_str(), materials).code(), 1);
    // Not every platform has this device. The reader has to give up by itself here, as neither a
    // line end nor the end of the file ever comes.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(kpGeom::meshReadObjMaterial("/dev/zero", materials).code(), 1);
    }
    // None of the failed reads may add to the list or empty it.
    EXPECT_EQ(materials.size(), 2);
}

} // namespace

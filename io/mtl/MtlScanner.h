#pragma once

#include <kp/Vector.h>
#include <kpString/CString.h>
#include <kpString/IString.h>

#include <cstdint>

namespace kpGeom {

enum class MtlTokenKind : std::uint32_t {
    Newmtl,
    // The statements of a material, Ka to Ke.
    Ka,
    Kd,
    Ks,
    Tf,
    D,
    Tr,
    Ns,
    Ni,
    Illum,
    MapKa,
    MapKd,
    MapKs,
    Ke,
    Newline,
    Integer,
    Real,
    Name,
    EndOfInput,
};

inline bool isMaterialStatement(MtlTokenKind kind)
{
    return kind >= MtlTokenKind::Ka && kind <= MtlTokenKind::Ke;
}

struct MtlToken {
    MtlTokenKind kind;
    /// The line (from 1) on which the token stands; a Newline carries the line that it ends.
    std::uint32_t line;
    /// Integer, Real and Name: the text, read by the parser.
    kpString::CString text;
};

/// Scans a whole material file into `tokens` (which is cleared first), ending with EndOfInput. By the longest
/// match at each position: keywords as whole words, case-sensitive ("Kaa", "d1" and "ke" are names), names of a
/// letter and printable characters, integers, reals, blanks, "\n" or "\r\n" line ends, and "#" comments up to
/// the line end, which stays a token. Anything else is unrecognized input.
///
/// @return false when the file cannot be opened or read or holds unrecognized input
bool tokenizeMtlFile(const kpString::IString& fileName, kp::vector<MtlToken>& tokens);

} // namespace kpGeom

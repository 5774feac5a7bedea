#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpString/IString.h>
#include <kpUtil/Error.h>

#include <array>
#include <cstdint>

namespace kpGeom {

/// One material of a material library (MTL) file. Every value starts at its default; a setter stores a value and
/// marks it in `flags`, so that a caller tells a value read from a file from a default by its flag. Shared through
/// `kp::Reference`.
class KPGEOM_API MeshObjMaterial : public kp::ReferenceCount {
public:
    /// Red, green, blue, alpha.
    using Color = std::array<float, 4>;

    /// The bits of `flags`, one per value; the texture names have none (an empty name is no texture).
    enum Flag : std::uint32_t {
        HasAmbient = 1, ///< "Ka"
        HasDiffuse = 2, ///< "Kd"
        HasSpecular = 4, ///< "Ks"
        HasTransmissionFilter = 8, ///< "Tf"
        HasIllum = 16, ///< "illum"
        HasSpecularExponent = 32, ///< "Ns"
        HasDissolve = 64, ///< "d" or "Tr"
        HasOpticalDensity = 128, ///< "Ni"
    };

    /// A material of that name with every value at its default and no flag set.
    explicit MeshObjMaterial(kpString::IString name) : name_(std::move(name)) { }
    ~MeshObjMaterial() override;

    /// The name that "newmtl" gave it.
    const kpString::IString& name() const { return name_; }
    /// The `Flag` bits of the values that have been set.
    std::uint32_t flags() const { return flags_; }

    /// "Ka"; (0, 0, 0, 1) by default, like the other three colours.
    const Color& ambient() const { return ambient_; }
    /// "Kd"
    const Color& diffuse() const { return diffuse_; }
    /// "Ks"
    const Color& specular() const { return specular_; }
    /// "Tf"
    const Color& transmissionFilter() const { return transmissionFilter_; }
    /// "illum", the illumination model; 0 by default, like the three numbers below.
    int illum() const { return illum_; }
    /// "Ns"
    float specularExponent() const { return specularExponent_; }
    /// The value of "d" or of "Tr", as the file gives it: "Tr" is not turned into 1 - value.
    float dissolve() const { return dissolve_; }
    /// "Ni"
    float opticalDensity() const { return opticalDensity_; }
    /// "map_Ka", "map_Kd", "map_Ks": texture file names as the file writes them; empty by default.
    const kpString::IString& mapKa() const { return mapKa_; }
    const kpString::IString& mapKd() const { return mapKd_; }
    const kpString::IString& mapKs() const { return mapKs_; }

    /// Each setter stores its value and sets its `Flag` bit; a later call replaces the value. The texture names
    /// have no bit.
    void setAmbient(const Color& c) { set(ambient_, c, HasAmbient); }
    void setDiffuse(const Color& c) { set(diffuse_, c, HasDiffuse); }
    void setSpecular(const Color& c) { set(specular_, c, HasSpecular); }
    void setTransmissionFilter(const Color& c) { set(transmissionFilter_, c, HasTransmissionFilter); }
    void setIllum(int value) { set(illum_, value, HasIllum); }
    void setSpecularExponent(float value) { set(specularExponent_, value, HasSpecularExponent); }
    void setDissolve(float value) { set(dissolve_, value, HasDissolve); }
    void setOpticalDensity(float value) { set(opticalDensity_, value, HasOpticalDensity); }
    void setMapKa(kpString::IString name) { mapKa_ = std::move(name); }
    void setMapKd(kpString::IString name) { mapKd_ = std::move(name); }
    void setMapKs(kpString::IString name) { mapKs_ = std::move(name); }

private:
    template <class T> void set(T& field, const T& value, Flag flag)
    {
        field = value;
        flags_ |= flag;
    }

    static constexpr Color black = {0.0f, 0.0f, 0.0f, 1.0f};

    kpString::IString name_;
    std::uint32_t flags_ = 0;
    Color ambient_ = black;
    Color diffuse_ = black;
    Color specular_ = black;
    Color transmissionFilter_ = black;
    int illum_ = 0;
    float specularExponent_ = 0.0f;
    float dissolve_ = 0.0f;
    float opticalDensity_ = 0.0f;
    kpString::IString mapKa_;
    kpString::IString mapKd_;
    kpString::IString mapKs_;
};

/// Reads a material library file, appending one material per "newmtl" to `materials` in file order (the list
/// is not cleared; two materials of one name are both appended).
///
/// Understood: "newmtl" with a name; the colours "Ka", "Kd", "Ks", "Tf" (three numbers, alpha 1); the numbers
/// "d", "Tr", "Ns", "Ni"; the integer "illum"; the texture names "map_Ka", "map_Kd", "map_Ks"; "Ke" (three
/// numbers), which is read and dropped. Each statement stands on a line of its own; blank lines and "#" comments
/// may stand anywhere. Keywords are case-sensitive, a name begins with an ASCII letter and holds no blank, and
/// numbers are read with a decimal point in every locale. Any other statement ends the read.
///
/// Keeps no state outside the call: reads may run at the same time. Linear in the file.
///
/// @return code 0 on success; code 1 "Lexical analysis failed" when the file cannot be opened or read or holds a
///   character that starts no token; code 2 "Parse failed on line N: what\n" for a statement that does not
///   read. On failure the materials finished before the fault stay in `materials`.
KPGEOM_API kpUtil::Error meshReadObjMaterial(
    const kpString::IString& fileName, kp::vector<kp::Reference<MeshObjMaterial>>& materials);

} // namespace kpGeom

#pragma once

// Files for the tests of the readers and writers, and a counter of a mesh's change notices.

#include <kpMesh/Entity.h>
#include <kpOS/Filename.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <ScratchDir.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kpTest {

/// A scratch folder (`ScratchDir`) that names its files as the readers and writers take them.
class ScratchFolder {
public:
    const kpTest::ScratchDir& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_.file(name); }
    kpOS::Filename file(const std::string& name) const { return kpOS::Filename(path(name).c_str()); }

    /// Writes `text` byte for byte and returns the file's name.
    kpOS::Filename write(const std::string& name, const std::string& text) const
    {
        return kpOS::Filename(dir_.write(name, text).c_str());
    }

    /// The file's bytes; empty when it does not exist.
    std::string read(const std::string& name) const
    {
        std::ifstream in(dir_.pathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    ScratchDir dir_;
};

/// Counts the change notices of an entity while it lives.
class NoticeCounter {
public:
    explicit NoticeCounter(kpGeom::Entity& entity)
    {
        entity.modificationSignal().addCallback(new Callback(count_), client_);
    }
    int count() const { return count_; }

private:
    struct Callback : kpRTB::FunctionArg<kpGeom::EntityModification&> {
        int& count;
        explicit Callback(int& c) : count(c) { }
        void invoke(kpGeom::EntityModification&) override { ++count; }
    };

    int count_ = 0;
    kpRTB::SignalClient client_;
};

} // namespace kpTest

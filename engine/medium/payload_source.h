// The medium inside a one-file setup: read from the program's own file, checked whole before
// anything else, and decoded frame by frame as the run reads it, a few frames ahead of the
// reader on two threads, never the whole payload in memory.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/medium/medium_source.h"
#include "engine/medium/payload.h"

namespace zelph {

class PayloadSource : public MediumSource {
public:
    // Opens the payload of `program` that `table` describes and checks it whole: the file long
    // enough, the hash, the index. Raises EPayloadDamaged.
    PayloadSource(std::string program, const PayloadTable& table);
    ~PayloadSource() override;

    std::string Where() const override { return program_; }
    // The program's path and the name, as an archive's file is named.
    std::string PathOf(const std::string& name) const override { return program_ + "\\" + name; }
    std::string ReadWhole(const std::string& name) const override;
    std::int64_t SizeOf(const std::string& name) const override;
    std::unique_ptr<SourceFile> Open(const std::string& name) const override;

    const PayloadIndex& Index() const { return index_; }
    const PayloadTable& Table() const { return table_; }

    class Frames;

private:
    // The entry of a name, compared without regard to case; nullptr when there is none.
    const PayloadEntry* Find(const std::string& name) const;

    std::string program_;
    PayloadTable table_;
    File file_;
    PayloadIndex index_;
    std::map<std::string, std::size_t> byName_;  // lower-case name -> entry
    std::unique_ptr<Frames> frames_;
};

}  // namespace zelph

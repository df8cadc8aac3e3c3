// The medium inside a one-file setup: read from the program's own file and checked whole before
// anything else; the medium's description files decoded at once, the product's files decoded as
// the run reads them, in order, never the whole payload in memory.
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
    // The product's files are one stream: read out of order, it is decoded again.
    bool ReadsInOrder() const override { return true; }

    const PayloadIndex& Index() const { return index_; }
    const PayloadTable& Table() const { return table_; }

    class Stream;

private:
    // The entry of a name, compared without regard to case; nullptr when there is none.
    const PayloadEntry* Find(const std::string& name) const;

    std::string program_;
    PayloadTable table_;
    File file_;
    PayloadIndex index_;
    std::map<std::string, std::size_t> byName_;  // lower-case name -> entry
    std::string head_;                           // frame 0, decoded
    std::unique_ptr<Stream> stream_;
};

}  // namespace zelph

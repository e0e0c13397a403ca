// The archive steps of reply packets, as the reply drivers need them from the Archiver.
#pragma once

#include <string>

namespace tessa {

// Packs and unpacks reply packets with the archiver of the open service. The MailManager hands
// one out (backed by its Archiver); tests install their own.
class ReplyPacker {
  public:
    virtual ~ReplyPacker() = default;
    // Packs every regular file of the current directory into the archive PATH, with the open
    // packet's archive type. True only when the archiver reported success; the caller still
    // checks that PATH exists.
    virtual bool packReplies(const std::string& path) = 0;
    // Unpacks the reply packet PATH into DIRECTORY (emptied first, then made the current
    // directory) without changing the archive type remembered for the packet. True when the
    // archiver reported success.
    virtual bool unpackReplies(const std::string& path, const std::string& directory) = 0;
};

}  // namespace tessa

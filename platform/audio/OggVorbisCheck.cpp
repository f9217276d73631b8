#include "platform/audio/OggVorbisCheck.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace Engine::Audio {
namespace {

constexpr long READ_BYTES = 4096;
// The headers of any real file sit in its first few pages; a stream that has not delivered
// them by then is not one the game can play.
constexpr long MAX_HEADER_BYTES = 1 << 20;

// Owns every piece of libogg/libvorbis state the check uses, so that each return path
// releases all of it.
struct HeaderState {
  ogg_sync_state sync{};
  ogg_stream_state stream{};
  vorbis_info info{};
  vorbis_comment comment{};
  bool streamReady = false;
  HeaderState() {
    ogg_sync_init(&sync);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~HeaderState() {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (streamReady) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
  }
  HeaderState(const HeaderState&) = delete;
  HeaderState& operator=(const HeaderState&) = delete;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool CheckOggVorbisHeaders(const std::string& path, std::string& problem) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  char magic[4] = {};
  if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic || std::memcmp(magic, "OggS", 4) != 0)
    return true;  // not Ogg: the decoder's own checks apply
  std::rewind(file.get());

  HeaderState state;
  int headers = 0;
  long consumed = 0;
  bool endOfFile = false;
  while (headers < 3) {
    ogg_page page;
    int pageResult = ogg_sync_pageout(&state.sync, &page);
    if (pageResult == 0) {
      if (endOfFile || consumed >= MAX_HEADER_BYTES) {
        problem = headers == 0 ? "the file is cut off inside its first Ogg page"
                               : "the file ends inside the Vorbis headers (it is cut off)";
        return false;
      }
      char* buffer = ogg_sync_buffer(&state.sync, READ_BYTES);
      size_t got = buffer ? std::fread(buffer, 1, READ_BYTES, file.get()) : 0;
      if (std::ferror(file.get())) {
        problem = "read error";
        return false;
      }
      if (got == 0) endOfFile = true;
      ogg_sync_wrote(&state.sync, static_cast<long>(got));
      consumed += static_cast<long>(got);
      continue;
    }
    if (pageResult < 0) {
      if (headers > 0) {
        problem = "a damaged Ogg page inside the Vorbis headers";
        return false;
      }
      continue;  // bytes before the first page: skip to the next capture pattern
    }
    if (!state.streamReady) {
      if (ogg_stream_init(&state.stream, ogg_page_serialno(&page)) != 0) {
        problem = "out of memory";
        return false;
      }
      state.streamReady = true;
    }
    if (ogg_page_serialno(&page) != state.stream.serialno) continue;  // another stream's page
    if (ogg_stream_pagein(&state.stream, &page) != 0) {
      problem = "an Ogg page out of order inside the Vorbis headers";
      return false;
    }
    ogg_packet packet;
    int packetResult;
    while (headers < 3 && (packetResult = ogg_stream_packetout(&state.stream, &packet)) != 0) {
      if (packetResult < 0) {
        problem = "a gap in the Ogg stream inside the Vorbis headers";
        return false;
      }
      if (headers == 0 && vorbis_synthesis_idheader(&packet) == 0) return true;  // not Vorbis
      if (vorbis_synthesis_headerin(&state.info, &state.comment, &packet) != 0) {
        problem = headers == 0 ? "a broken Vorbis identification header"
                  : headers == 1 ? "a broken Vorbis comment header"
                                 : "a broken Vorbis setup header";
        return false;
      }
      ++headers;
    }
  }
  return true;
}

}  // namespace Engine::Audio

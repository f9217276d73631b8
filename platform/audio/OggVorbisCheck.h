#pragma once
// A check of an Ogg Vorbis file's three header packets (identification, comment, setup), made
// before the file is handed to the decoder. libsndfile's Vorbis reader leaks the codec state it
// set up when it meets a broken or cut-off header, so a damaged file must never reach it: the
// headers are parsed here with libogg and libvorbis, whose state is released on every path.
//
//   std::string problem;
//   if (!Engine::Audio::CheckOggVorbisHeaders(path, problem)) ... // the clip stays silent

#include <string>

namespace Engine::Audio {

// True when `path` does not start like an Ogg file (nothing to check here), when its first
// stream is not Vorbis (left to the decoder), or when all three Vorbis headers are complete
// and valid. False with `problem` set when the file cannot be read or its Vorbis headers are
// cut off or broken.
bool CheckOggVorbisHeaders(const std::string& path, std::string& problem);

}  // namespace Engine::Audio

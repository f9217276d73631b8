/*
 * Converts between PNG files and tightly packed RGBA8 buffers, four bytes a pixel. ReadPng takes
 * the header first, checks the size, then decodes into its own buffer and moves that into the
 * result only on success. WritePng checks that the buffer covers the whole image before calling
 * libpng.
 */
#include "platform/render/Image.h"

#include <png.h>

#include <cstring>

#include "platform/runtime/Log.h"

namespace Engine::Image {

bool ReadPng(const std::string& path, Pixels& out, std::string& error) {
  out = Pixels{};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message[0] ? image.message : "cannot open";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // Refuse absurd sizes before allocating (a damaged header must not exhaust memory).
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    error = "unsupported image size";
    png_image_free(&image);
    return false;
  }
  // The size macro reads width, height and format, so the format has to be set first. At the 16384
  // limit it comes to 1 GiB.
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    error = image.message[0] ? image.message : "cannot decode";
    png_image_free(&image);
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgba = std::move(buffer);
  return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // The casts come before the product so large sizes do not overflow int. A longer buffer is
  // accepted and its tail ignored.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    Log::Error("[Image] cannot write " + path + ": no pixels");
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    Log::Error("[Image] cannot write " + path + ": " + image.message);
    return false;
  }
  return true;
}

}  // namespace Engine::Image

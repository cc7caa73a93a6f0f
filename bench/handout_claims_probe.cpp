// Time and peak memory of handing out (pdfParseContent with a DrawImage
// callback) and measuring (pdfComputeBBox) one page whose images claim far
// more than their data hold, one case per run so that the peak is the
// case's own:
//   bench_handout_claims CASE [OUT.pdf]
// ccitt: 200 KB of Group 4 fax data claiming 60000 x 60000 (ccitt-small:
//   the same data claiming 16 x 16, the run's baseline), walked with flags
//   0 and 0x10, measured with flag 2;
// flate-200k: a 200 KB Flate stream claiming 16384 x 16384 RGB; flate-16bit:
//   1 MB claiming the same at 16 bits; flate-twenty: twenty 200 KB claims
//   (a 4 MB file); each walked with flags 0, 0x02 and 0x10, measured with 8;
// jpeg: a JPEG header claiming 16000 x 16000 in a 1.4 KB file, walked with
//   0x02 and measured with 8; jpeg-insert: the .jpg through pdfInsertImage;
// inline-250m: a 1 x 1 inline Flate image whose data inflate to 250 MiB and
//   a 4 x 2 image behind it, walked with 0 and 0x02;
// gray-16384: a true 16384 x 16384 gray image handed out decoded (0x02):
//   the peak stays near its pixels (268 MB), the block not copied;
// jpx-16384, jpx-64x48, jpx-insert, png-rgba, png-gray-alpha: see
//   CodecClaimCase.
// Filters that decode far past their rows, each walked with 0, 0x02 and
// 0x10 and measured with 14 (the -inline forms: a 1 x 1 inline image with
// the 4 x 2 image behind it):
//   lzw, lzw-inline: 118 KB of LZW decoding to 290 MB claiming 1 x 1;
//   lzw-16384: the same claiming 16384 x 16384 RGB;
//   flate-dct, flate-dct-inline: a 64 x 48 JPEG followed by 200 MB of
//   zeros, deflated (205 KB) under [/FlateDecode /DCTDecode];
//   flate-lzw, flate-lzw-inline: the LZW data deflated, 1 x 1;
//   flate-rl, flate-rl-inline: 4.6 KB deflating to RunLength data of
//   268 MB, 1 x 1; rl-2m: 2 MB of RunLength (134 MB) claiming 1 x 1;
// Flate over some 200 MiB the filter behind makes nothing of, 1024 x 1024
// gray: a85-blanks, a85-blanks-inline (ASCII85 over blanks), ahx-newlines,
//   lzw-clears (LZW clear codes), flate-empty-blocks (empty stored blocks);
//   dct-open, dct-open-inline: a 64 x 48 JPEG without its end marker over
//   200 MiB of zeros; hex-blanks-inline: a 1 x 1 inline image under
//   [/Fl /Fl /AHx] whose hex text is 200 MiB of blanks and "80>", walked
//   with 0 and measured with 8;
// nested-q: a page of 1,000,000 nested "q" and a line.
// Every page is also checked by pdfIsEmptyPage and its text walked; the
// seconds of each road are printed in turn.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// After the C headers it needs.
#include <jpeglib.h>

#include "kestrova.h"
#include "probe_measure.h"
#include "support/claim_images.h"
#include "support/content_pdf.h"
#include "support/filler_streams.h"
#include "support/pdf_builder.h"

namespace {

// A w x h RGB JPEG of one colour.
std::string RgbJpeg(int w, int h, uint8_t value) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &bytes, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3, value);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string jpeg(reinterpret_cast<char*>(bytes), size);
  free(bytes);
  return jpeg;
}

// An 8 x 8 RGB JPEG whose frame header claims 16000 x 16000.
std::string ClaimingJpeg() {
  std::string jpeg = RgbJpeg(8, 8, 200);
  const size_t sof = jpeg.find("\xFF\xC0");
  if (sof != std::string::npos) jpeg.replace(sof + 5, 4, "\x3E\x80\x3E\x80");
  return jpeg;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::string ImageObject(int w, int h, const std::string& rest, const std::string& data) {
  return zizi_test::StreamObject(
      "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) + " " + rest, data);
}

// A case of an image codec's own claim: an XObject (walked and measured)
// or a file (inserted).
struct CodecClaim {
  std::string object, file, extension;
  std::vector<int32_t> flags;
  int32_t boxFlags = -1;
};

// jpx-16384: a 102-byte JPEG 2000 codestream of a uniform tile claiming
// 16384 x 16384 under a dictionary of that size; jpx-64x48: the same under
// a 64 x 48 dictionary; each walked with 0, 0x02 and 0x10 and measured
// with 8. jpx-insert: the codestream as a .j2k file through pdfInsertImage;
// png-rgba, png-gray-alpha: a PNG file of a few dozen bytes claiming
// 16000 x 16000 with alpha, through pdfInsertImage. False for other names.
bool CodecClaimCase(const std::string& name, CodecClaim& c) {
  const std::string jpx = zizi_test::ClaimingJpx(16384, 16384);
  if (name == "jpx-16384" || name == "jpx-64x48") {
    const int side = name == "jpx-16384" ? 16384 : 64;
    c.object = ImageObject(side, name == "jpx-16384" ? side : 48,
                           "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode", jpx);
    c.flags = {0, 0x02, 0x10};
    c.boxFlags = 8;
  } else if (name == "jpx-insert") {
    c.file = jpx;
    c.extension = ".j2k";
  } else if (name == "png-rgba" || name == "png-gray-alpha") {
    c.file = zizi_test::ClaimingPng(16000, name == "png-rgba" ? 6 : 4);
    c.extension = ".png";
  } else {
    return false;
  }
  return true;
}

// The filter cases: the page's images (through `images`) or content, the
// walk's flags and the measure's. False for a name of no filter case.
bool FilterCase(const std::string& name, const std::function<void(int, const std::string&)>& images,
                std::string& content, std::vector<int32_t>& flags, int32_t& boxFlags) {
  std::string data, filter, inlineFilter;
  int side = 1, w = 0, h = 0;
  std::string space = "/DeviceGray";
  const std::string base = name.substr(0, name.rfind("-inline"));
  std::string runs;
  if (base == "flate-rl" || base == "rl-2m") {
    for (int i = 0; i < (base == "rl-2m" ? 1 : 2) << 20; ++i) runs += std::string("\x81\x00", 2);
  }
  if (base == "lzw" || base == "lzw-16384") {
    data = zizi_test::LzwZeros(290u << 20);
    filter = "/LZWDecode";
    inlineFilter = "/LZW";
    if (base == "lzw-16384") side = 16384, space = "/DeviceRGB";
  } else if (base == "flate-dct") {
    const std::string jpeg = RgbJpeg(64, 48, 90);
    data = zizi_test::DeflateRows(201, 1 << 20, [&](uint32_t y, uint8_t* o) {
      std::memset(o, 0, 1 << 20);
      if (y == 0) std::memcpy(o, jpeg.data(), jpeg.size());
    }, 9);
    filter = "[/FlateDecode /DCTDecode]";
    inlineFilter = "[/Fl /DCT]";
    space = "/DeviceRGB";
  } else if (base == "flate-lzw") {
    data = zizi_test::Deflate(zizi_test::LzwZeros(290u << 20));
    filter = "[/FlateDecode /LZWDecode]";
    inlineFilter = "[/Fl /LZW]";
  } else if (base == "flate-rl") {
    data = zizi_test::Deflate(runs);
    filter = "[/FlateDecode /RunLengthDecode]";
    inlineFilter = "[/Fl /RL]";
  } else if (base == "rl-2m") {
    data = runs;
    filter = "/RunLengthDecode";
  } else if (base == "a85-blanks" || base == "ahx-newlines" || base == "lzw-clears" || base == "flate-empty-blocks") {
    side = 1024;
    if (base == "a85-blanks") {
      data = zizi_test::DeflatedFiller(200, " ");
      filter = "[/FlateDecode /ASCII85Decode]";
      inlineFilter = "[/Fl /A85]";
    } else if (base == "ahx-newlines") {
      data = zizi_test::DeflatedFiller(200, "\n");
      filter = "[/FlateDecode /ASCIIHexDecode]";
    } else if (base == "lzw-clears") {
      data = zizi_test::DeflatedFiller(190, zizi_test::LzwClearCodes());
      filter = "[/FlateDecode /LZWDecode]";
    } else {
      data = zizi_test::DeflatedFiller(200, zizi_test::EmptyStoredBlock(), zizi_test::ZlibHeader());
      filter = "[/FlateDecode /FlateDecode]";
    }
  } else if (base == "dct-open") {
    std::string jpeg = RgbJpeg(64, 48, 90);
    jpeg.resize(jpeg.size() - 2);  // no end marker
    data = zizi_test::DeflatedFiller(200, std::string(1, '\0'), jpeg);
    filter = "[/FlateDecode /DCTDecode]";
    inlineFilter = "[/Fl /DCT]";
    space = "/DeviceRGB";
    w = 64;
    h = 48;
  } else if (name == "hex-blanks-inline") {
    data = zizi_test::Deflate(zizi_test::DeflatedFiller(200, " ", "", "80>"));
    inlineFilter = "[/Fl /Fl /AHx]";
  } else if (name == "nested-q") {
    content.reserve(2100000);
    for (int i = 0; i < 1000000; ++i) content += "q\n";
    content += "2 w 10 20 m 110 70 l S\n";
  } else {
    return false;
  }
  flags = {0, 0x02, 0x10};
  boxFlags = 14;
  if (name == "hex-blanks-inline") {
    flags = {0};
    boxFlags = 8;
  }
  if (data.empty()) return true;
  if (w == 0) w = base == "flate-dct" ? 64 : side, h = base == "flate-dct" ? 48 : side;
  if (name.size() == base.size()) {
    images(1, ImageObject(w, h, "/ColorSpace " + space + " /BitsPerComponent 8 /Filter " + filter, data));
  } else {
    content = "q 10 0 0 10 10 10 cm BI /W " + std::to_string(w) + " /H " + std::to_string(h) + " /BPC 8 /CS " +
              (space == "/DeviceRGB" ? "/RGB" : "/G") + " /F " + inlineFilter + " ID " + data +
              "\nEI Q q 40 0 0 20 50 50 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " +
              std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "\nEI Q";
  }
  return true;
}

struct Run {
  std::vector<int32_t> walks;  // pdfParseContent's results
  int32_t callbacks = 0, box = -9, empty = -9, textSteps = -1, inserted = -9, closed = 0;
  std::string last;
  std::string seconds;  // of each road in turn
};

int32_t Collect(void* data, int32_t, const char* message, int32_t) {
  static_cast<Run*>(data)->last = message;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "ccitt";
  const std::string out = argc > 2 ? argv[2] : "/tmp/bench-handout-claims-" + name + ".pdf";
  const std::string source = out + ".source.pdf";
  zizi_test::ContentPdfSpec page;
  page.width = page.height = 600;
  std::string content;
  std::vector<int32_t> flags;
  int32_t boxFlags = -1;
  std::string jpegFile, pdfBytes;  // the file the case reads
  auto images = [&](int count, const std::string& object) {
    page.resources = "/XObject <<";
    for (int i = 0; i < count; ++i) {
      page.resources += " /Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R";
      page.objects.push_back(object);
      content += "q 20 0 0 20 " + std::to_string(20 + 25 * i) + " 50 cm /Im" + std::to_string(i) + " Do Q\n";
    }
    page.resources += " >>";
  };
  if (name == "ccitt" || name == "ccitt-small") {
    const int side = name == "ccitt" ? 60000 : 16;
    images(1, ImageObject(side, side,
                          "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
                              std::to_string(side) + " >>",
                          std::string(200000, '\xFF')));
    flags = {0, 0x10};
    boxFlags = 2;
  } else if (name == "flate-200k" || name == "flate-twenty") {
    images(name == "flate-200k" ? 1 : 20,
           ImageObject(16384, 16384, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                       zizi_test::DeflatedZeros(206)));
    flags = {0, 0x02, 0x10};
    boxFlags = 8;
  } else if (name == "flate-16bit") {
    images(1, ImageObject(16384, 16384, "/ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode",
                          zizi_test::DeflatedZeros(1060)));
    flags = {0, 0x02, 0x10};
    boxFlags = 8;
  } else if (name == "jpeg") {
    images(1, ImageObject(16000, 16000, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", ClaimingJpeg()));
    flags = {0x02};
    boxFlags = 8;
  } else if (name == "jpeg-insert") {
    jpegFile = out + ".jpg";
    pdfBytes = ClaimingJpeg();
    WriteFile(jpegFile, pdfBytes);
  } else if (name == "inline-250m") {
    content = "q 10 0 0 10 10 10 cm BI /W 1 /H 1 /BPC 8 /CS /G /F /Fl ID " + zizi_test::DeflatedZeros(250) +
              "\nEI Q q 40 0 0 20 50 50 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) +
              "\nEI Q";
    flags = {0, 0x02};
  } else if (name == "gray-16384") {
    images(1, ImageObject(16384, 16384, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                          zizi_test::DeflatedZeros(256)));
    flags = {0x02};
  } else if (CodecClaim claim; CodecClaimCase(name, claim)) {
    if (claim.file.empty()) {
      images(1, claim.object);
    } else {
      jpegFile = out + claim.extension;
      pdfBytes = claim.file;
      WriteFile(jpegFile, pdfBytes);
    }
    flags = claim.flags;
    boxFlags = claim.boxFlags;
  } else if (FilterCase(name, images, content, flags, boxFlags)) {
  } else {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  if (jpegFile.empty()) {
    pdfBytes = zizi_test::ContentPdf(content, page);
    WriteFile(source, pdfBytes);
  }
  // Generating the files is not measured; only their peak memory counts,
  // which the deflating in 1 MB steps keeps small.
  const zizi_bench::ProbeMeasure measure;
  PPDF pdf = pdfNewPDF();
  Run run;
  pdfSetOnErrorProc(pdf, &run, Collect);
  if (pdfCreateNewPDFA(pdf, out.c_str()) == 1) {
    if (!jpegFile.empty()) {
      if (pdfAppend(pdf) == 1) {
        run.inserted = pdfInsertImage(pdf, 10, 10, 100, 100, jpegFile.c_str());
        pdfEndPage(pdf);
      }
    } else if (pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr) == 0) {
      pdfSetImportFlags(pdf, pdfGetImportFlags(pdf) | static_cast<int32_t>(0x80000000u));
      if (pdfAppend(pdf) == 1 && pdfImportPageEx(pdf, 1, 1.0, 1.0) >= 0) {
        TPDFParseInterface t{};
        t.DrawImage = [](void* d, TPDFImage*) {
          ++*static_cast<int32_t*>(d);
          return 0;
        };
        zizi_bench::ProbeMeasure road;
        auto lap = [&] {
          char text[32];
          std::snprintf(text, sizeof text, " %.3f", road.Seconds());
          run.seconds += text;
          road = zizi_bench::ProbeMeasure();
        };
        for (int32_t f : flags) {
          run.walks.push_back(pdfParseContent(pdf, &run.callbacks, &t, f));
          lap();
        }
        TPDFRect box{};
        if (boxFlags >= 0) run.box = pdfComputeBBox(pdf, &box, boxFlags);
        lap();
        run.empty = pdfIsEmptyPage(pdf);
        lap();
        TPDFStack stack;
        std::memset(&stack, 0, sizeof stack);
        if (pdfInitStack(pdf, &stack) == 1)
          for (run.textSteps = 0; pdfGetPageText(pdf, &stack) == 1;) ++run.textSteps;
        lap();
        pdfEndPage(pdf);
      }
    }
    run.closed = pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  const double seconds = measure.Seconds();
  std::string walks;
  for (int32_t w : run.walks) {
    walks += ' ';
    walks += std::to_string(w);
  }
  std::printf("%s (%zu bytes): walks%s (callbacks %d), box %d, empty %d, text steps %d, insert %d, file written %d, "
              "%.3f s (roads:%s), peak RSS %.1f MB%s%s\n",
              name.c_str(), pdfBytes.size(), walks.c_str(), run.callbacks, run.box, run.empty, run.textSteps,
              run.inserted, run.closed, seconds, run.seconds.c_str(), zizi_bench::ProbeMeasure::PeakRssMb(),
              run.last.empty() ? "" : "; last report: ", run.last.c_str());
  return run.closed == 1 ? 0 : 1;
}

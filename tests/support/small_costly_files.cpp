/*
 * Builds compact PDF and EMF inputs whose declared sizes, shared references or pen widths ask for
 * far more work than their length suggests. The PDF builders add object bodies to a PdfBuilder,
 * where position decides the object number; null fillers bring the next Add to the number that the
 * references already name. PlainStream wraps readable or tiny data and FlateStream the bulky
 * samples, while the EMF builder writes its records in playing order through an EmfWriter.
 */
#include "support/small_costly_files.h"

#include "support/emf_writer.h"
#include "support/pdf_builder.h"

namespace zizi_test {

namespace {

std::string PlainStream(const std::string& data, const std::string& extra = "") {
  // /Length counts data alone: the newline after the stream word and the one before endstream are
  // not part of it.
  return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string Repeat(const std::string& item, int count) {
  std::string out;
  // The space goes before items after the first, so "0 1" taken twice gives "0 1 0 1" with no
  // blank at either end; a count of 0 gives an empty string.
  for (int i = 0; i < count; ++i) out += (i > 0 ? " " : "") + item;
  return out;
}

}  // namespace

std::string SharedVisibilityFile(int levels, bool twice) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> "
        "/Properties << /MC0 6 0 R >> >> >>");
  b.Add(PlainStream("/OC /MC0 BDC BT /F1 12 Tf 50 50 Td (Hello) Tj ET EMC"));
  b.Add("<< /Type /OCG /Name (L) >>");
  b.Add("<< /Type /OCMD /VE 20 0 R >>");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  while (b.objects.size() < 19) b.Add("null");
  // The fillers end at object 19, so this loop starts at 20. With levels 3 and twice, 20 names 21
  // twice, 21 names 22 twice and 22 names the group: three small arrays but 2 x 2 = 4 paths to the
  // group, and one more level doubles them.
  for (int i = 0; i + 1 < levels; ++i) {
    const std::string next = std::to_string(21 + i) + " 0 R";
    b.Add("[/And " + next + (twice ? " " + next : "") + "]");
  }
  b.Add("[/And 5 0 R]");
  return b.Build();
}

std::string ChainedVisibilityFile(int links) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> "
        "/Properties << /MC0 6 0 R /MC1 8 0 R >> >> >>");
  b.Add(PlainStream("/OC /MC0 BDC BT /F1 12 Tf 50 50 Td (Hello) Tj ET EMC "
                    "/OC /MC1 BDC BT /F1 12 Tf 50 20 Td (World) Tj ET EMC"));
  b.Add("<< /Type /OCG /Name (L) >>");
  std::string all;
  // With 3 links this gives 22, 21, 20: the deepest array comes first, so when 20 is reached the
  // array it leads to has already been met directly under /MC0.
  for (int i = links - 1; i >= 0; --i) all += std::to_string(20 + i) + " 0 R ";
  b.Add("<< /Type /OCMD /VE [/And " + all + "19 0 R] >>");
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Add("<< /Type /OCMD /VE [/Or 20 0 R] >>");
  while (b.objects.size() < 18) b.Add("null");
  b.Add("[/Bogus 5 0 R]");
  for (int i = 0; i + 1 < links; ++i) b.Add("[/And " + std::to_string(21 + i) + " 0 R]");
  b.Add("[/And 5 0 R]");
  std::vector<int> packed;
  // The list covers the arrays from 19 to 19 + links, so 3 links give 19 to 22; the objects before
  // them stay out of it.
  for (int i = 19; i < 20 + links; ++i) packed.push_back(i);
  return b.BuildWithXRefStream(packed);
}

std::string SeparationSquaresFile(int count, int size, int bits) {
  PdfBuilder b;
  std::string spaces, content;
  for (int i = 0; i < count; ++i) {
    // Space i is object 10 + 2i and its function 11 + 2i, because the loop below adds them in
    // pairs: square 1 uses 12 and 13 and starts at x = 75. From i = 22 on, squares start at or
    // past the 600-point page edge.
    spaces += " /CS" + std::to_string(i) + " " + std::to_string(10 + 2 * i) + " 0 R";
    content += "/CS" + std::to_string(i) + " cs 0.5 scn " + std::to_string(50 + 25 * i) + " 100 20 20 re f\n";
  }
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 200] /Contents 4 0 R /Resources << /ColorSpace <<" + spaces +
        " >> >> >>");
  b.Add(PlainStream(content));
  while (b.objects.size() < 9) b.Add("null");
  for (int i = 0; i < count; ++i) {
    b.Add("[/Separation /Spot" + std::to_string(i) + " /DeviceRGB " + std::to_string(11 + 2 * i) + " 0 R]");
    // A full table would take 3 x size x bits bits: size 1000 at 16 bits means 6000 bytes, against
    // the two written here.
    b.Add(PlainStream("\x12\x34", "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [" + std::to_string(size) +
                                      "] /BitsPerSample " + std::to_string(bits)));
  }
  return b.Build();
}

std::string DeviceNImageFile(int colorants, int side, uint8_t byte) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> "
        "/Font << /F1 8 0 R >> >> >>");
  b.Add(PlainStream("q 100 0 0 100 50 50 cm /Im Do Q\nBT /F1 12 Tf 20 20 Td (Hello) Tj ET\n"));
  // Casting side first makes the whole product a size_t one, so a large side does not overflow
  // int.
  const std::string pixels(static_cast<size_t>(side) * side * colorants, static_cast<char>(byte));
  const std::string sideText = std::to_string(side);
  b.Add(FlateStream(pixels, " /Type /XObject /Subtype /Image /Width " + sideText + " /Height " + sideText +
                                " /BitsPerComponent 8 /ColorSpace 6 0 R"));
  std::string names;
  for (int i = 0; i < colorants; ++i) names += " /C" + std::to_string(i);
  b.Add("[/DeviceN [" + names + " ] /DeviceRGB 7 0 R]");
  // The table has one entry for each corner of the input cube: 8 colorants give 256 corners of 3
  // bytes, 768 in all, and one more colorant doubles it. As the samples are equal, a pixel comes
  // out at 64/255 of red, green and blue whatever byte is.
  const std::string samples((size_t{1} << colorants) * 3, '\x40');
  b.Add(FlateStream(samples, " /FunctionType 0 /Domain [" + Repeat("0 1", colorants) +
                                 "] /Range [0 1 0 1 0 1] /Size [" + Repeat("2", colorants) + "] /BitsPerSample 8"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return b.Build();
}

std::string TaggedSectFile(int paragraphs) {
  PdfBuilder b;
  b.deflateStream = true;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (int page = 0; page < 2; ++page)
    b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(5 + page) +
          " 0 R /StructParents " + std::to_string(page) + " /Resources << /Font << /F1 7 0 R >> >> >>");
  b.Add(PlainStream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 50 Td (One) Tj ET EMC"));
  b.Add(PlainStream("/P <</MCID 0>> BDC BT /F1 12 Tf 20 50 Td (Two) Tj ET EMC"));
  b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Add("<< /Type /StructTreeRoot /K 9 0 R /ParentTree 12 0 R /ParentTreeNextKey 2 >>");
  b.Add("<< /Type /StructElem /S /Document /P 8 0 R /K [10 0 R 11 0 R] >>");
  b.Add("<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 0 >>");
  // The P elements are direct dictionaries inside /K, so this one object grows with paragraphs,
  // and they have no numbers by which another object could name them.
  b.Add("<< /Type /StructElem /S /Sect /P 9 0 R /K [" +
        Repeat("<</Type/StructElem/S/P/P 11 0 R/Pg 4 0 R/K 0>>", paragraphs) + "] >>");
  b.Add("<< /Nums [0 [10 0 R]] >>");
  // Objects 5 and 6 are left out because they are streams, which cannot be stored inside an object
  // stream.
  return b.BuildWithXRefStream({1, 2, 3, 4, 7, 8, 9, 10, 11, 12});
}

std::vector<uint8_t> WidePenPolylineEmf(int32_t width, int32_t rop2, int32_t frameWidth, int32_t frameHeight) {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 999, 999};
  spec.frame = {0, 0, frameWidth, frameHeight};
  // 1000 pixels over 254 mm make 0.254 mm a pixel, so the default frame of 25400 hundredths of a
  // millimetre spans 1000 pixels along that axis.
  spec.devicePx[1] = 1000;
  spec.deviceMm[1] = 254;
  // Index 0 of an EMF handle table is reserved for the metafile itself, so a single pen needs 2
  // handles and takes index 1.
  spec.handles = 2;
  EmfWriter emf(spec);
  emf.Record(20, {rop2});  // SETROP2
  emf.CreatePen(1, 0, width, 0x0000FF);
  emf.Select(1);
  std::vector<uint8_t> body(16, 0);  // bounds
  constexpr int kPoints = 50;
  PutU32(body, kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const int x = 20 * i, y = 50 + 900 * (i % 2);
    // Coordinates go out low byte first: 980 is 0x03D4 and becomes D4 03. The largest, 980 and
    // 950, fit a signed 16-bit field. With 16 bytes of bounds, 4 of count and 200 of points, the
    // body is 220 bytes.
    for (int v : {x, y}) {
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  emf.Raw(87, body);  // POLYLINE16
  emf.Eof();
  return emf.Bytes();
}

}  // namespace zizi_test

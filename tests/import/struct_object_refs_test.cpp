// Object references of a tagged file's structure to what its page draws:
// an image and a form XObject stay the kids of their Figures, and the
// parent tree still names the Figures for their /StructParent keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace {

std::string TaggedDrawings() {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /StructParents 0 "
        "/Resources << /XObject << /Im1 5 0 R /Fm1 9 0 R >> >> >>");
  b.Add(Stream("/Figure << /MCID 0 >> BDC q 50 0 0 50 10 10 cm /Im1 Do Q EMC q 1 0 0 1 100 10 cm /Fm1 Do Q"));
  b.Add(Stream(std::string("\x00\x80\x80\x00", 4),
               "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/StructParent 1"));
  b.Add("<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 10 0 R /ParentTreeNextKey 3 >>");
  b.Add("<< /Type /StructElem /S /Document /P 6 0 R /K [8 0 R 11 0 R] >>");
  b.Add("<< /Type /StructElem /S /Figure /P 7 0 R /Pg 3 0 R /Alt (Image) /K [0 << /Type /OBJR /Obj 5 0 R >>] >>");
  b.Add(Stream("0 0 1 rg 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /StructParent 2"));
  b.Add("<< /Nums [0 [8 0 R] 1 8 0 R 2 11 0 R] >>");
  b.Add("<< /Type /StructElem /S /Figure /P 7 0 R /Pg 3 0 R /Alt (Form) /K << /Type /OBJR /Obj 9 0 R /Pg 3 0 R >> >>");
  return b.Build();
}

// Each Figure's kids (OBJR by the resource name of the object, the page's
// XObjects and theirs), then the image with the Figure its /StructParent
// key names.
const char* const kStructure = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
names, images = {}, []
def walk(resources):
    for k, v in resources.get('/XObject', {}).items():
        if v.objgen in names: continue
        names[v.objgen] = str(k)
        if v.Subtype == '/Image': images.append((str(k), v))
        else: walk(v.get('/Resources', {}))
walk(pdf.pages[0].Resources)
def kids(e):
    k = e.get('/K')
    return [] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]
root = pdf.Root.StructTreeRoot
for document in kids(root):
    for figure in kids(document):
        shown = []
        for k in kids(figure):
            if isinstance(k, pikepdf.Dictionary):
                shown.append('OBJR ' + names.get(k.Obj.objgen, '?') + (' Pg' if '/Pg' in k else ''))
            else:
                shown.append(str(int(k)))
        print(str(figure.S), str(figure.Alt), ' '.join(shown))
parents = pikepdf.NumberTree(root.ParentTree)
for name, x in images:
    print(name, str(parents[int(x.StructParent)].Alt))
)";
TEST(StructObjectRefs, ImageAndFormReferencesStayWithTheirFigures) {
  const std::filesystem::path source = WriteScratchFile("objr-source.pdf", TaggedDrawings());
  ImportOutput out("objr-out.pdf");
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult seen = RunTool({"/usr/bin/python3", "-c", kStructure, out.path.string()});
  ASSERT_EQ(seen.status, 0) << seen.output;
  // The source's own answer is the same.
  EXPECT_EQ(seen.output, RunTool({"/usr/bin/python3", "-c", kStructure, source.string()}).output);
  EXPECT_EQ(seen.output,
            "/Figure Image 0 OBJR /Im1\n"
            "/Figure Form OBJR /Fm1 Pg\n"
            "/Im1 Image\n");
}

}  // namespace
}  // namespace zizi_test

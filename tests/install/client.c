/* A program built against the installed engine, the way a user builds one:
   it writes a one-page PDF with a filled rectangle.

     client OUTPUT

   Exit 0 when the file was written. */
#include <stdio.h>
#include <zizi/kestrova.h>

int main(int argc, char** argv) {
  PPDF pdf;
  int ok;
  if (argc != 2) {
    fprintf(stderr, "usage: client OUTPUT\n");
    return 2;
  }
  pdf = pdfNewPDF();
  if (!pdf) return 1;
  ok = pdfCreateNewPDFA(pdf, argv[1]) && pdfAppend(pdf) && pdfRectangle(pdf, 100, 100, 200, 150, 1) &&
       pdfEndPage(pdf) && pdfCloseFile(pdf);
  pdfDeletePDF(pdf);
  return ok ? 0 : 1;
}

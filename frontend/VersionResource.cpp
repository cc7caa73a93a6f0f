// The program's version information, written into its ELF section
// ".zizi.verinfo" (an allocated, read-only section, like a resource).
#include "platform/version_section.h"

// PAPERLARK_FILE_VERSION and PAPERLARK_PRODUCT_VERSION come from the
// project's version in CMakeLists.txt.

namespace {

#define PAPERLARK_STRINGS "\\StringFileInfo\\040904e4\\"

// Language 0x0409, code page 0x04E4, as two little-endian 16-bit numbers.
constexpr platform::VersionRecord kRecords[] = {
    {"\\VarFileInfo\\Translation", std::string_view("\x09\x04\xe4\x04", 4)},
    {PAPERLARK_STRINGS "CompanyName", "Paperlark"},
    {PAPERLARK_STRINGS "FileDescription", "Paperlark print front end"},
    {PAPERLARK_STRINGS "FileVersion", PAPERLARK_FILE_VERSION},
    {PAPERLARK_STRINGS "InternalName", "paperlark"},
    {PAPERLARK_STRINGS "LegalCopyright", ""},
    {PAPERLARK_STRINGS "LegalTradeMarks", ""},
    {PAPERLARK_STRINGS "OriginalFilename", "paperlark"},
    {PAPERLARK_STRINGS "ProductName", "Paperlark"},
    {PAPERLARK_STRINGS "ProductVersion", PAPERLARK_PRODUCT_VERSION},
    {PAPERLARK_STRINGS "Comments", ""},
};

}  // namespace

__attribute__((section(".zizi.verinfo"), used)) extern const auto kPaperlarkVersionInfo =
    platform::MakeVersionBlock<platform::VersionBlockSize(kRecords)>(kRecords);

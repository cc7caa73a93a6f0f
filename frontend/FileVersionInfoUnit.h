// The version information of a program file.
#pragma once

#include <array>
#include <string>

class TFileVersionInfo {
 public:
  // Reads the version information of fileName; never fails.
  explicit TFileVersionInfo(const std::string& fileName);

  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTradeMarks;
  std::string OriginalFilename;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::string MajorVersion;
  std::string MinorVersion;
  std::string Release;
  std::string Build;

  // The four parts of a file version: split at "." when it holds one, else
  // at ","; with neither, every part is "<info not available>".
  static std::array<std::string, 4> SplitFileVersion(const std::string& fileVersion);

 private:
  void GetInfo(const std::string& fileName);
  void SetAll(const std::string& text);
};

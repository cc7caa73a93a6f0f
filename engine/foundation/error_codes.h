// The codes the document's operations report, each with the message its
// number selects in error_messages.cpp.
#pragma once

#include "foundation/result.h"

namespace ZADADU {

constexpr EngineResult kNoOpenPage = MakeError(kErrState, 100);         // "No open page!"
constexpr EngineResult kNoActiveFont = MakeError(kErrState, 101);     // "No active font!"
constexpr EngineResult kNoDocument = MakeError(kErrFatal, 102);         // "No open pdf file ..."
constexpr EngineResult kPageOpen = MakeError(kErrState, 103);           // "Open page detected! ..."
constexpr EngineResult kInvalidPageNumber = MakeError(kErrArgument, 104);
constexpr EngineResult kUnknownFailure = MakeError(kErrFatal, 105);     // "Unknown error!"
constexpr EngineResult kBadOrientation = MakeError(kErrArgument, 107);
constexpr EngineResult kPDFAlreadyOpen = MakeError(kErrFatal, 111);     // "Cannot open PDF file!"
constexpr EngineResult kInvalidValue = MakeError(kErrArgument, 115);
constexpr EngineResult kNoStartPosition = MakeError(kErrState, 117);
constexpr EngineResult kNoPathToStroke = MakeError(kErrState, 118);
constexpr EngineResult kNoPathToClose = MakeError(kErrState, 120);
constexpr EngineResult kOpenPath = MakeError(kErrState, 123);
constexpr EngineResult kNotSaved = MakeError(kErrState, 125);           // "Graphics state was not saved!"
constexpr EngineResult kInvalidHandle = MakeError(kErrArgument, 140);
constexpr EngineResult kNotInMemory = MakeError(kErrState, 151);
constexpr EngineResult kBadColorSpace = MakeError(kErrArgument, 153);  // "Error reading color space!"
constexpr EngineResult kNoOpenTemplate = MakeError(kErrState, 155);
constexpr EngineResult kNoOpenPattern = MakeError(kErrState, 156);
constexpr EngineResult kBadRadius = MakeError(kErrArgument, 164);
constexpr EngineResult kPageDoesNotExist = MakeError(kErrFile, 188);
// Form fields.
constexpr EngineResult kEmptyExportValue = MakeError(kErrArgument, 222);
constexpr EngineResult kFieldTooSmall = MakeError(kErrArgument, 227);  // "The field width or height is too small!"
constexpr EngineResult kNotTextField = MakeError(kErrArgument, 228);  // "Field must be a text field handle!"
constexpr EngineResult kNullPointer = MakeError(kErrArgument, 232);
constexpr EngineResult kWrongFieldType = MakeError(kErrArgument, 242);  // "... not defined for the selected field type!"
constexpr EngineResult kPeriodInName = MakeError(kErrArgument, 278);
constexpr EngineResult kLineTooWide = MakeError(kErrArgument, 253);
constexpr EngineResult kEncryptedNotCompliant = MakeError(kErrState, 289);  // PDF/X or PDF/A and encrypted
constexpr EngineResult kNothingSet = MakeError(kErrState, 300);         // "No graphics state values are set!"
constexpr EngineResult kBadParameter = MakeError(kErrState, 357);
constexpr EngineResult kXfaForm = MakeError(kErrWarning, 361);  // "XFA Forms cannot be edited ..."
constexpr EngineResult kTooManyColorants = MakeError(kErrFile, 364);
constexpr EngineResult kSameTemplate = MakeError(kErrState, 372);
// The same message for a placement that would make an object draw itself.
constexpr EngineResult kDrawsItself = MakeError(kErrArgument, 372);
// A page or template ended with tags open: they are closed there.
constexpr EngineResult kOpenTag = MakeError(kErrWarning, 377);
constexpr EngineResult kComponentMismatch = MakeError(kErrState, 387);
constexpr EngineResult kUnknownColorant = MakeError(kErrState, 392);
constexpr EngineResult kColorantMismatch = MakeError(kErrState, 393);
constexpr EngineResult kAlreadyInMemory = MakeError(kErrState, 1103);  // a memory document already written
constexpr EngineResult kNullOutputStream = MakeError(kErrFatal, 1104);
// 234 "Enum constant is not defined!" is kEnumNotDefined (security/security_handler.h).

}  // namespace ZADADU

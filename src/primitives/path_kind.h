// The kinds of file a Logo program names: each has its default extension and its list of folders
// to search (paths), and every reader of a file by name says which kind it reads.
#pragma once

namespace qm {

enum PathKind : int {
    pkGeneral = 0,
    pkProject = 1,
    pkDemo = 2,
    pkHelp = 3,
    pkImage = 4,
    pkMedia = 5,
    pkText = 6,
    pkWeb = 7,
    pkButton = 8,
};
inline constexpr int kPathKinds = 9;

} // namespace qm

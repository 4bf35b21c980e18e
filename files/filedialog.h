// The dialog that asks for the name of a game file.
#pragma once

#include "rules/state.h"

// What the dialog tells on its message line as it opens: nothing, that the last save
// could not be written, or that the file chosen to be loaded could not be read (at
// that line, when the reader named one).
struct FileProblem {
    enum Kind { None, SaveFailed, Unreadable } kind = None;
    int line = 0;
};

// Asks until it gets an acceptable name (upper-cased into fileName; when mustExist, of
// an existing file) or EXIT, which sets exitTyped. The template is never accepted,
// whatever name leads to it, nor REPRISE.IND to save under.
void AskFileName(FileName& fileName, bool mustExist, bool& exitTyped, FileProblem problem = {});

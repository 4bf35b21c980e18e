// The dialog that asks for the name of a game file to load or to save under. It keeps
// the template safe from being saved over or loaded as a game, and tells why it
// refuses a name on its message line.
#include "files/filedialog.h"

#include <cstdio>

#include "files/gamefile.h"
#include "files/keepgame.h"
#include "screen/frame.h"
#include "screen/graphics.h"

namespace {

constexpr int TextColour = 15;
constexpr int BoxColour = 3;  // the frame's inside: a message drawn in it is wiped
constexpr int MessageX = 190;
constexpr int MessageY = 355;

enum Message : int {
    ReservedFile = 1,
    WrongExtension = 2,
    NoSuchFile = 3,
    SaveImpossible = 4,
    Unreadable = 5,
};
constexpr int MessageCount = 5;

// The texts that share the message line.
constexpr OneBased<std::string_view, MessageCount> MessageTexts = {{
    "Fichier r\x82serv\x82",     // the template, or REPRISE.IND to save under, by any way to it
    "Mauvaise extension",        // not ending in .IND
    "Ce fichier n existe pas",   // loading a file that is not there
    "Sauvegarde impossible",     // the last save could not be written
    "Fichier illisible",         // the file chosen to load is no game it can read
}};

// The unreadable file's message, with the line the reader named when there is one.
Text<40> UnreadableText(int line) {
    char text[40];
    const int length = line > 0 ? std::snprintf(text, sizeof text, "%s, ligne %d", MessageTexts[Unreadable].data(), line)
                                : std::snprintf(text, sizeof text, "%s", MessageTexts[Unreadable].data());
    return Text<40>(std::string_view(text, static_cast<size_t>(length)));
}

Text<40> unreadableShown;  // the unreadable file's message as this dialog shows it

std::string_view MessageText(int message) {
    return message == Unreadable ? unreadableShown.view() : MessageTexts[message];
}

// Wipes whichever other message stands on the line, then shows this one.
void ShowMessage(int message) {
    SetColour(BoxColour);
    for (int m = 1; m <= MessageCount; ++m)
        if (m != message) DrawText(MessageX, MessageY, MessageText(m));
    SetColour(TextColour);
    DrawText(MessageX, MessageY, MessageText(message));
}

void UpperCaseName(FileName& name) {
    for (int i = 0; i < name.length; ++i)
        if (name.bytes[i] >= 'a' && name.bytes[i] <= 'z') name.bytes[i] = static_cast<char>(name.bytes[i] - 'a' + 'A');
}

bool HasGameExtension(const FileName& name) {
    const std::string_view text = name.view();
    return text.size() >= 4 && text.substr(text.size() - 4) == ".IND";
}

}  // namespace

void AskFileName(FileName& fileName, bool mustExist, bool& exitTyped, FileProblem problem) {
    DrawDialogFrame();
    SetColour(TextColour);
    DrawText(190, 160, "Entrez votre nom de fichier");
    DrawText(190, 170, "Tapez exit pour quitter");
    Bar(180, 180, 450, 185);
    DrawText(190, 190, "Extension .ind obligatoire");
    DrawText(190, 200, "?");
    SetTextWindow(25, 15, 55, 22);
    ClearTextWindow();
    unreadableShown = UnreadableText(problem.line);
    if (problem.kind == FileProblem::SaveFailed) ShowMessage(SaveImpossible);
    if (problem.kind == FileProblem::Unreadable) ShowMessage(Unreadable);

    exitTyped = false;
    StartTextEntry();
    for (;;) {
        fileName = ReadLine(FileNameLength);
        UpperCaseName(fileName);
        // A name with characters the game cannot show is not the name typed: it is
        // refused whole, never shortened.
        if (LineLostCharacters()) {
            ShowMessage(WrongExtension);
            continue;
        }
        if (fileName == "EXIT") {
            exitTyped = true;
            break;
        }
        if (fileName == "ZIRVAN2.IND" || IsTemplateFile(fileName.view()) ||
            (!mustExist && IsKeptGameFile(fileName.view()))) {
            ShowMessage(ReservedFile);
            continue;
        }
        if (!HasGameExtension(fileName)) {
            ShowMessage(WrongExtension);
            continue;
        }
        if (GameFileExists(fileName.view()) || !mustExist) break;
        ShowMessage(NoSuchFile);
    }
    EndTextEntry();
}

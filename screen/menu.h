// The commands of the menu panel, one row each: the key that gives it, its line on the
// panel, and where it acts. The panel is drawn from this table, a click on a line of
// it gives that line's key, and the start menu and the turns run a key's command
// through it.
#pragma once

#include <cstdint>

enum CommandName : uint8_t {
    NewGameCommand,
    SaveCommand,
    LoadCommand,
    UndoCommand,
    HelpCommand,
    QuitCommand,
};

// Where a command acts, as bits of MenuCommand::places.
enum CommandPlace : uint8_t {
    AtStartMenu = 1,    // the start screen, before a game
    OnPersonsTurn = 2,  // during play, on the turn of a person at the keyboard
    OnOthersTurn = 4,   // during the computer's turn (or another player's far away)
};

struct MenuCommand {
    CommandName name;
    char key;          // the capital, red on the panel; the small letter gives it too
    const char* rest;  // the rest of the command's word, black beside the key
    int y;             // the top row of the command's line on the panel
    uint8_t places;    // the CommandPlace bits where it acts
};

constexpr uint8_t Everywhere = AtStartMenu | OnPersonsTurn | OnOthersTurn;
constexpr uint8_t DuringPlay = OnPersonsTurn | OnOthersTurn;

constexpr MenuCommand MenuCommands[] = {
    {NewGameCommand, 'N', "ouvelle partie", 35, Everywhere},  // drop the game, start a new one
    {SaveCommand, 'S', "auvegarder", 45, DuringPlay},          // write the game to a file
    {LoadCommand, 'C', "harger", 55, Everywhere},              // load a saved game
    {UndoCommand, 'U', "ndo", 65, DuringPlay},                 // take back the last move
    {HelpCommand, '?', "", 75, Everywhere},                    // the title and help box
    {QuitCommand, 'Q', "uitter", 85, Everywhere},              // end the program
};

// The command of a key, capital or small letter, when it acts in the place; null for
// any other key.
constexpr const MenuCommand* CommandOfKey(uint8_t key, CommandPlace place) {
    const uint8_t capital = key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
    for (const MenuCommand& command : MenuCommands)
        if (static_cast<uint8_t>(command.key) == capital && (command.places & place) != 0) return &command;
    return nullptr;
}

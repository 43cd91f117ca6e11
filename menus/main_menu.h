// The main menu: the program's home screen and outer loop.
#pragma once

// The menu screen without its value fields.
void DrawMenu();
// The final score box over the last game screen.
void ShowFinalScore();
// Runs the menu until the player confirms quitting.
void MainMenu();

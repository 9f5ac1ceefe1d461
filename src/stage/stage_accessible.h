// What assistive technology (AT-SPI on Linux) finds of the stage: the view
// is a list whose items are the cards of the first column at the resting
// position, top to bottom (oldest first); an item's name is the card's name
// line and its description the card's text. The item at the top of the
// stage is the current one (focused while the view has focus, and
// selected). The announcer is an object of the notification role named by
// its last announcement. The interfaces read the view's prepared state and
// the player; they change nothing.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Makes the interfaces above for Qt's accessibility (QAccessible's factory;
// installing it again changes nothing).
void InstallStageAccessibility();

// The accessible list's current item (the top card); null when the stage
// is empty. For the view's focus and selection events.
QAccessibleInterface* CurrentStageItem(QObject* view);

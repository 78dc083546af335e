#pragma once

// The icon and the sponsor card are compiled into this library. A static
// library's resources register only when asked to: whatever shows them asks
// first, so that no program that uses the window loses them.
void usePictures();

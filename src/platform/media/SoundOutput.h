#pragma once
// Whether what the players play can be heard. Qt Multimedia plays on without a sound server or
// an output device, in silence and on the system clock: an MP3 runs its length on a black
// screen, slide-show music and reading aloud make no sound, and only the console says why. So
// the first playing in a run that cannot be heard posts a notification saying why, for the
// screens to tell the user once.
#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <optional>

namespace media {

// Posted once in a run, on the main thread, with why sound cannot be heard: a sentence for the user.
inline const foundation::NotificationName<QString> SoundCannotBePlayedNotification{
    QStringLiteral("TDSoundCannotBePlayedNotification")};

// Why sound played now would not be heard (no sound server answers, or it has no output
// device); nothing when it would. Qt reads the sound devices once in a process, when they are
// first asked for.
[[nodiscard]] std::optional<QString> whySoundCannotBePlayed();

// The players call it as they start to play: posts the notification, the first time in the run
// that sound cannot be heard.
void noteSoundIsToBePlayed();

} // namespace media

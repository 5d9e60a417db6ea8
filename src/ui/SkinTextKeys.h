/*
 * Names the keys for the skin's own dialog texts: the captions of the standard dialog buttons, the
 * "show again" text and the captions of the title bar controls. Each key is a compile-time Latin-1
 * constant, so code that looks a text up uses the constant and never spells the key by hand.
 */
#pragma once

#include <QLatin1String>

// The skin's own dialog texts (section SkinRes of the language tables), spelled once.
namespace SkinTextKeys {

inline constexpr QLatin1String ButtonYes{"Button.Yes"};
inline constexpr QLatin1String ButtonNo{"Button.No"};
inline constexpr QLatin1String ButtonOk{"Button.Ok"};
inline constexpr QLatin1String ButtonCancel{"Button.Cancel"};
inline constexpr QLatin1String ButtonAbort{"Button.Abort"};
inline constexpr QLatin1String ButtonRetry{"Button.Retry"};
inline constexpr QLatin1String ButtonIgnore{"Button.Ignore"};
inline constexpr QLatin1String ButtonAll{"Button.All"};
inline constexpr QLatin1String ButtonNoToAll{"Button.NoToAll"};
inline constexpr QLatin1String ButtonYesToAll{"Button.YesToAll"};
inline constexpr QLatin1String ButtonHelp{"Button.Help"};
inline constexpr QLatin1String ButtonClose{"Button.Close"};
inline constexpr QLatin1String ShowAgain{"ShowAgain"};
inline constexpr QLatin1String CaptionClose{"Caption.Close"};
inline constexpr QLatin1String CaptionMinimize{"Caption.Minimize"};
inline constexpr QLatin1String CaptionRollUp{"Caption.RollUp"};
inline constexpr QLatin1String CaptionSystemMenu{"Caption.SystemMenu"};

}  // namespace SkinTextKeys

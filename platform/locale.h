#pragma once

namespace platform {

// Numbers in files never follow the user's locale. Called by main and by every
// test main right after the application object exists (Qt resets LC_NUMERIC
// from the environment when it creates it).
void setupNumericLocale();

} // namespace platform

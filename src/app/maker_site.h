#pragma once

// The maker's web site: the base of the help and product pages.
inline constexpr const char* kMakerSite = "http://www.brindlewave.example";

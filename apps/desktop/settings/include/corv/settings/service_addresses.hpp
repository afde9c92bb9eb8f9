#pragma once
// The base addresses of the outside services that publishing and sharing
// talk to, resolved once at start-up. The defaults are the real services;
// a non-blank environment variable replaces one (tests point them at local
// servers). The trusted certificates of a test server come from
// CORVANTA_CA_FILE (AppTools::ca_file).

#include <string>

namespace corv::desktop {

struct ServiceAddresses {
  std::string google_oauth = "https://oauth2.googleapis.com";  // CORVANTA_GOOGLE_OAUTH_BASE
  std::string youtube_upload = "https://www.googleapis.com";   // CORVANTA_YOUTUBE_UPLOAD_BASE
  std::string x_upload = "https://upload.twitter.com";         // CORVANTA_X_UPLOAD_BASE
  std::string x_api = "https://api.twitter.com";               // CORVANTA_X_API_BASE
  std::string share = "https://share.corvanta.app";            // CORVANTA_SHARE_BASE

  // The defaults with each non-blank variable, trimmed and without trailing
  // "/", in their place.
  static ServiceAddresses from_environment();
};

}  // namespace corv::desktop

#pragma once
// The update feed of tests/peers/feed-peer.js in a folder of its own: the test
// writes the routes and files, the peer answers them, over http or https.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "local_peer.hpp"

namespace corv::testing {

class FeedPeer {
 public:
  // Starts the peer over `folder`; with `tls`, over https with a certificate
  // made for 127.0.0.1 (its file is `cert()`).
  static FeedPeer start(const std::filesystem::path& folder, bool tls) {
    FeedPeer f;
    f.folder_ = folder;
    std::filesystem::create_directories(folder);
    std::vector<std::string> argv{"node", std::string(CORV_PEERS_DIR) + "/feed-peer.js", "--directory",
                                  folder.string()};
    if (tls) {
      f.cert_ = folder / "cert.pem";
      auto key = folder / "key.pem";
      auto made = process::run({.program = "openssl",
                                .args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes", "-keyout", key.string(), "-out", f.cert_.string(), "-days", "1",
                                         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                .timeout = std::chrono::seconds(30)});
      EXPECT_TRUE(made && made->success()) << (made ? made->err : made.error());
      argv.insert(argv.end(), {"--cert", f.cert_.string(), "--key", key.string()});
    }
    auto peer = LocalPeer::start(argv);
    EXPECT_TRUE(peer) << (peer ? "" : peer.error());
    if (peer) {
      f.base_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + peer->first_line().substr(10);
      f.peer_.emplace(std::move(*peer));
    }
    return f;
  }

  [[nodiscard]] std::string url(std::string_view path) const { return base_ + std::string(path); }
  [[nodiscard]] const std::filesystem::path& cert() const { return cert_; }

  void routes(const json::Value& routes) const { write("routes.json", json::to_compact(routes)); }
  void write(const std::string& name, std::string_view bytes) const {
    std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The requests so far, one JSON object each.
  [[nodiscard]] std::vector<json::Value> requests() const {
    std::vector<json::Value> out;
    std::ifstream in(folder_ / "requests.log");
    for (std::string line; std::getline(in, line);)
      if (auto v = json::parse(line)) out.push_back(std::move(*v));
    return out;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path cert_;
  std::string base_;
  std::optional<LocalPeer> peer_;
};

// A route answering `body` with `status`.
inline json::Value answer(int status, std::string body) {
  return json::Value::Object{{"status", json::Value::from_i64(status)}, {"body", json::Value(std::move(body))}};
}

inline json::Value redirect(std::string to) {
  return json::Value::Object{{"status", json::Value::from_i64(302)}, {"location", json::Value(std::move(to))}};
}

}  // namespace corv::testing

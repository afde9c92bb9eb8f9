#pragma once
// The publishing peer of tests/peers (YouTube, X and the share service over
// https on 127.0.0.1) with a certificate made for the test, and the requests
// it logged, one JSON object each.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "local_peer.hpp"

namespace corv::testing {

// A self-signed certificate for 127.0.0.1 in `folder` (cert.pem, key.pem).
inline std::filesystem::path make_test_certificate(const std::filesystem::path& folder) {
  auto cert = folder / "cert.pem";
  auto made = process::run({.program = "openssl",
                            .args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                     "-nodes", "-keyout", (folder / "key.pem").string(), "-out", cert.string(), "-days",
                                     "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                            .timeout = std::chrono::seconds(30)});
  EXPECT_TRUE(made && made->success()) << (made ? made->err : made.error());
  return cert;
}

class PublishPeer {
 public:
  // Starts the peer with its certificate and log in `folder`; `fail` names
  // its misbehaviours (see publish-peer.js).
  static std::optional<PublishPeer> start(const std::filesystem::path& folder, const std::string& fail = "") {
    PublishPeer p;
    p.cert_ = std::filesystem::exists(folder / "cert.pem") ? folder / "cert.pem" : make_test_certificate(folder);
    p.log_ = folder / ("peer-" + std::to_string(counter()++) + ".log");
    auto peer = LocalPeer::start({"node", std::string(CORV_PEERS_DIR) + "/publish-peer.js", "--cert", p.cert_.string(),
                                  "--key", (folder / "key.pem").string(), "--log", p.log_.string(), "--fail", fail});
    EXPECT_TRUE(peer) << (peer ? "" : peer.error());
    if (!peer) return std::nullopt;
    p.base_ = "https://127.0.0.1:" + peer->first_line().substr(peer->first_line().find(' ') + 1);
    p.peer_.emplace(std::move(*peer));
    return p;
  }

  const std::string& base() const { return base_; }
  const std::filesystem::path& certificate() const { return cert_; }

  // What the peer received, in order.
  std::vector<json::Value> requests() const {
    std::vector<json::Value> out;
    std::string text = read_file(log_).value_or("");
    std::size_t from = 0;
    while (from < text.size()) {
      auto end = text.find('\n', from);
      auto line = text.substr(from, end - from);
      if (auto v = json::parse(line)) out.push_back(*v);
      else ADD_FAILURE() << "unreadable log line: " << line;
      if (end == std::string::npos) break;
      from = end + 1;
    }
    return out;
  }

  // "METHOD url" of each request.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(*r["method"].as_string() + " " + *r["url"].as_string());
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::optional<LocalPeer> peer_;
  std::filesystem::path cert_;
  std::filesystem::path log_;
  std::string base_;
};

// A request's headers as "Name: value" lines, in the order sent.
inline std::vector<std::string> header_lines(const json::Value& request) {
  std::vector<std::string> out;
  for (const auto& h : *request["headers"].as_array())
    out.push_back(*(*h.as_array())[0].as_string() + ": " + *(*h.as_array())[1].as_string());
  return out;
}

}  // namespace corv::testing

// Client: what the screen asks of the online client. Online play is not wired in yet, so the
// only implementation is OfflineClient: no account, no requests, nothing ever arrives. The
// screen is written against this interface so that the real client slots in unchanged.
#pragma once

#include <functional>
#include <string>

#include "value/value.hpp"

namespace online {

class Client {
 public:
  virtual ~Client() = default;

  // Points the client at the per-user data directory (where its account file lives).
  virtual void configure(const std::string& prefix) = 0;
  // Per-frame work (finishing a browser sign-in, seat reads that are due).
  virtual void step(double dt) = 0;

  // The account: signed in with Google, and its display alias.
  virtual bool google() const = 0;
  virtual std::string alias() const = 0;
  // The last error code, "" when none.
  virtual std::string error() const = 0;
  // A request is in flight and not answered yet.
  virtual bool pending() const = 0;
  // The room or match payload being shown; an empty map when none.
  virtual const value::Value& current() const = 0;
  virtual void clear_current() = 0;

  // Starts reading the player's seat document; stop ends that (and any request polling).
  virtual void watch() = 0;
  virtual void stop() = 0;
  // Abandons a browser sign-in in progress.
  virtual void cancel_sign_in() = 0;

  // Notifications: something shown changed; a payload arrived; a sign-in finished.
  std::function<void()> on_changed;
  std::function<void(const value::Value&)> on_received;
  std::function<void()> on_signed_in;
};

class OfflineClient final : public Client {
 public:
  void configure(const std::string& prefix) override { prefix_ = prefix; }
  void step(double) override {}
  bool google() const override { return false; }
  std::string alias() const override { return ""; }
  std::string error() const override { return ""; }
  bool pending() const override { return false; }
  const value::Value& current() const override { return current_; }
  void clear_current() override { current_ = value::Value::map(); }
  void watch() override {}
  void stop() override {}
  void cancel_sign_in() override {}

  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  value::Value current_ = value::Value::map();
};

}  // namespace online

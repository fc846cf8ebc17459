// Remote: an online match as the screen sees it. The match server decides every move, so a
// remote match only shows the views it is sent and sends the player's moves as requests.
// Nothing implements it yet; the screen holds one only while an online match is showing.
#pragma once

#include <string>
#include <vector>

#include "value/value.hpp"

namespace online {

class Remote {
 public:
  virtual ~Remote() = default;

  // The shown seat-0 view and the events of its last change, as records.
  virtual const value::Value& view_record() const = 0;
  virtual const value::Value& event_records() const = 0;
  virtual double remaining() const = 0;
  virtual double motion() const = 0;
  virtual double duration() const = 0;

  virtual void freeze(bool value) = 0;
  // Sends a move; true when it was sent.
  virtual bool human(const std::string& kind, const std::vector<int>& cards,
                     const std::vector<int>& extra, int slot) = 0;
  // Advances the animation and the countdown; new views arrive only from the server.
  virtual bool tick(double delta) = 0;
};

}  // namespace online

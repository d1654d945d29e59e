#pragma once
// Tags of the input: `keyconfig` rebinds a role; `mouse` with `left` and `top` moves the system cursor (its
// `hide` and `autohide` parameters stay with the engine's cursor handling, which this handler passes the tag on
// to).
namespace orvinta {

class CTagTable;
class COrvinta;
class CInputFrontEnd;

void RegisterInputTags(CTagTable& table, COrvinta& engine, CInputFrontEnd& input);

} // namespace orvinta

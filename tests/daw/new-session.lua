-- ardour7-lua new-session.lua DIR NAME RATE BLOCK
-- A new session holding one mono track, "phrase", whose two outputs feed the
-- master bus. Its region is written into the session file afterwards
-- (session.py place): Ardour 7.3's Lua has no way to import audio.
local dir, name, rate, block = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Silence")
backend:set_buffer_size(block)
local session = create_session(dir, name, rate)
assert(session, "create_session failed")
local tracks = session:new_audio_track(1, 2, nil, 1, "phrase", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "no track made")
assert(session:save_state("", false, false, false, false, false) == 0, "save_state failed")
close_session()
io.stderr:write("daw: session made\n")

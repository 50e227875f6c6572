-- Run by Ardour's Lua session tool (ardour7-lua): makes a session in which a
-- stereo track with one plug-in records a second and a half of the dummy
-- audio backend's sine sweep, and saves it. ardour7-export then renders the
-- session's master bus, the recording played through the plug-in.
--
-- Arguments: the session folder, the plug-in's name, Ardour's number for its
-- format (ARDOUR.PluginType: 2 is LV2, 4 is VST 2 on Linux).
local folder, name, format = arg[1], arg[2], tonumber(arg[3])
assert(folder and name and format, "usage: ardour7-lua ardour_session.lua FOLDER NAME FORMAT")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy audio backend")
backend:set_device_name("Sine Sweep")
backend:set_sample_rate(44100)
assert(AudioEngine:start(false) == 0, "the audio engine did not start")

assert(create_session(folder, "S", 44100), "no session made in " .. folder)
local tracks = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, name, format, "")
assert(not plugin:isnil(), "Ardour has no plug-in named " .. name .. " of format " .. format)
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not added")

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1500000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
assert(track:playlist():n_regions() > 0, "nothing was recorded")

Session:save_state("", false, false, false, false, false)
close_session()
print("session saved: " .. folder)

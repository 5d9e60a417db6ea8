// The preview player. The program drives it through its variable "callbackvar": a command, a
// comma and an argument ("Stop,", "Title,<title>", "Wait,", "Play,<address>", "RepeatMode,<n>",
// "Picture,<data address of a PNG or JPEG picture>" after the title when the song has one,
// "Fail,<text>[\n<reason>]" when the song cannot be played, "Pause", "Resume", "Seek,<seconds>",
// "Volume,<0 to 1>", and "Stop" at the end of the list). The player asks the program for songs
// and downloads with the commands PLAY, REPEATMODE, DOWNLOAD and DOWNLOADLIST, tells it whether
// it is playing, paused or stopped, where it is in the song and how loud it plays, and reports a
// stream it could not play with STREAMERROR (the program may find another one).
'use strict';

(function () {
    var REPEAT_OFF = 1, REPEAT_ONE = 2, REPEAT_ALL = 3;
    var REPEAT_NAMES = {1: 'Player.RepeatOff', 2: 'Player.RepeatOne', 3: 'Player.RepeatAll'};
    var REPEAT_TEXTS = {1: 'Repeat off', 2: 'Repeat this song', 3: 'Repeat all songs'};

    // The program hands the texts of the user's language over; English stands in without them.
    function text(key, fallback) {
        return window.halvexText ? window.halvexText(key, fallback) : fallback;
    }

    var audio, player, title, cover, stateText, reason, seek, elapsed, total, repeatButton, volume;
    var repeatMode = REPEAT_OFF;
    var seeking = false;
    var reported = 'stopped';

    function $(id) { return document.getElementById(id); }

    function clock(seconds) {
        if (!isFinite(seconds) || seconds < 0) {
            seconds = 0;
        }
        var s = Math.floor(seconds);
        var h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
        var mm = h > 0 && m < 10 ? '0' + m : String(m);
        return (h > 0 ? h + ':' : '') + mm + ':' + (r < 10 ? '0' : '') + r;
    }

    function setState(name, label) {
        player.className = 'player ' + name;
        stateText.textContent = label;
        if (name !== 'failed') {
            reason.textContent = '';
            reason.title = '';
        }
    }

    function report(state) {
        if (state !== reported) {
            reported = state;
            Movie.state(state);
        }
    }

    function reportPosition(jumped) {
        Movie.position(audio.currentTime, audio.duration, jumped);
    }

    function seekTo(seconds) {
        if (!audio.getAttribute('src') || !isFinite(seconds) || seconds < 0) {
            return;
        }
        audio.currentTime = isFinite(audio.duration) ? Math.min(seconds, audio.duration) : seconds;
        seek.value = audio.currentTime;
    }

    function setVolume(level) {
        if (isFinite(level)) {
            audio.volume = Math.min(Math.max(level, 0), 1);
            volume.value = audio.volume;
        }
    }

    function stop() {
        audio.pause();
        audio.removeAttribute('src');
        audio.load();
        seek.value = 0;
        seek.max = 0;
        seek.disabled = true;
        elapsed.textContent = clock(0);
        total.textContent = clock(0);
        setState('idle', '');
        report('stopped');
    }

    function playAddress(address) {
        // Only web streams; anything else in the variable, a local file among them, is not a
        // medium this page plays.
        if (!/^https?:\/\/[^\/]/i.test(address)) {
            setState('idle', '');
            return;
        }
        audio.src = address;
        var started = audio.play();
        if (started && started.catch) {
            // A stream that fails rejects the promise too; its error event says what follows.
            started.catch(function () {
                if (!audio.error) {
                    setState('paused', '');
                }
            });
        }
    }

    function showRepeatMode(mode) {
        repeatMode = mode;
        repeatButton.setAttribute('data-mode', String(mode));
        repeatButton.title = text(REPEAT_NAMES[mode], REPEAT_TEXTS[mode]);
    }

    function onVariable(name, value) {
        if (name !== 'callbackvar') {
            return;
        }
        var message = String(value);
        var comma = message.indexOf(',');
        var command = comma < 0 ? message : message.substring(0, comma);
        var argument = comma < 0 ? '' : message.substring(comma + 1);
        switch (command) {
            case 'Stop':
                stop();
                break;
            case 'Title':
                // The song's own title from now on, not the hint of an idle player.
                title.removeAttribute('data-text');
                title.textContent = argument;
                title.title = argument;
                // A new song: its picture, if any, comes after.
                cover.hidden = true;
                cover.removeAttribute('src');
                break;
            case 'Picture':
                // Only a picture handed over whole; the page fetches nothing itself.
                if (/^data:image\/(png|jpeg);base64,[A-Za-z0-9+\/=]+$/.test(argument)) {
                    cover.src = argument;
                    cover.hidden = false;
                } else {
                    cover.hidden = true;
                    cover.removeAttribute('src');
                }
                break;
            case 'Wait':
                setState('waiting', text('Player.Connecting', 'Connecting\u2026'));
                break;
            case 'Play':
                playAddress(argument);
                break;
            case 'Pause':
                if (audio.getAttribute('src') && !audio.paused) {
                    audio.pause();
                }
                break;
            case 'Resume':
                if (!audio.getAttribute('src') || audio.paused) {
                    togglePlay();
                }
                break;
            case 'Seek':
                seekTo(Number(argument));
                break;
            case 'Volume':
                setVolume(Number(argument));
                break;
            case 'Fail':
                // No stream to wait for; Play tries the song again. What played before stops,
                // and its pause finds no song loaded, so the text stays.
                audio.pause();
                audio.removeAttribute('src');
                audio.load();
                var lineBreak = argument.indexOf('\n');
                setState('failed', lineBreak < 0 ? argument : argument.substring(0, lineBreak));
                reason.textContent = lineBreak < 0 ? '' : argument.substring(lineBreak + 1);
                reason.title = reason.textContent;
                report('stopped');
                break;
            case 'RepeatMode':
                var mode = parseInt(argument, 10);
                if (mode >= REPEAT_OFF && mode <= REPEAT_ALL) {
                    showRepeatMode(mode);
                }
                break;
        }
    }

    function onEnded() {
        if (repeatMode === REPEAT_ONE) {
            audio.currentTime = 0;
            audio.play();
        } else if (repeatMode === REPEAT_ALL) {
            Movie.command('PLAY', 'NEXT');
        } else {
            Movie.command('PLAY', 'NEXTTOEND');
        }
    }

    function togglePlay() {
        if (!audio.getAttribute('src')) {
            // Nothing loaded yet: the first song of the results.
            Movie.command('PLAY', 'PLAYNOW');
        } else if (audio.paused) {
            audio.play();
        } else {
            audio.pause();
        }
    }

    document.addEventListener('DOMContentLoaded', function () {
        audio = $('audio');
        player = $('player');
        title = $('title');
        cover = $('cover');
        stateText = $('state');
        reason = $('reason');
        seek = $('seek');
        elapsed = $('elapsed');
        total = $('total');
        repeatButton = $('repeat');
        document.addEventListener('halvextexts', function () { showRepeatMode(repeatMode); });
        volume = $('volume');

        audio.volume = Number(volume.value);
        audio.addEventListener('playing', function () {
            setState('playing', '');
            report('playing');
        });
        audio.addEventListener('pause', function () {
            if (audio.getAttribute('src') && !audio.ended) {
                setState('paused', '');
                report('paused');
            }
        });
        audio.addEventListener('waiting', function () { setState('waiting', text('Player.Buffering', 'Buffering\u2026')); });
        audio.addEventListener('error', function () {
            // The program says why, or finds the stream elsewhere.
            if (audio.getAttribute('src')) {
                setState('waiting', '');
                report('stopped');
                Movie.command('STREAMERROR', '');
            }
        });
        audio.addEventListener('durationchange', function () {
            var length = isFinite(audio.duration) ? audio.duration : 0;
            seek.max = length;
            seek.disabled = length <= 0;
            total.textContent = clock(length);
            reportPosition(false);
        });
        audio.addEventListener('timeupdate', function () {
            if (!seeking) {
                seek.value = audio.currentTime;
            }
            elapsed.textContent = clock(audio.currentTime);
            reportPosition(false);
        });
        audio.addEventListener('seeked', function () { reportPosition(true); });
        audio.addEventListener('volumechange', function () {
            Movie.volume(audio.muted ? 0 : audio.volume);
        });
        audio.addEventListener('ended', onEnded);

        seek.addEventListener('input', function () {
            seeking = true;
            elapsed.textContent = clock(Number(seek.value));
        });
        seek.addEventListener('change', function () {
            audio.currentTime = Number(seek.value);
            seeking = false;
        });
        volume.addEventListener('input', function () {
            audio.volume = Number(volume.value);
        });
        $('play').addEventListener('click', togglePlay);
        $('prev').addEventListener('click', function () { Movie.command('PLAY', 'PREV'); });
        $('next').addEventListener('click', function () { Movie.command('PLAY', 'NEXT'); });
        $('download').addEventListener('click', function () { Movie.command('DOWNLOAD', 'CURRENT'); });
        $('list').addEventListener('click', function () { Movie.command('DOWNLOADLIST', ''); });
        repeatButton.addEventListener('click', function () {
            // The program answers with the mode it chose; the button shows that answer.
            Movie.command('REPEATMODE', String(repeatMode % REPEAT_ALL + 1));
        });

        showRepeatMode(REPEAT_OFF);
        Movie.volume(audio.volume);
        Movie.connect(onVariable);
    });
})();

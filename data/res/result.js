// Marks on the result page. The program calls ShowIcon(id) when a song starts its preview,
// ShowDIcon(id) when it has been queued for download, and ShowArrived(id, song, arrived) when its
// download ended: arrived, or not. id is the song's number on the page; song its identifier as
// the row carries it, so that a mark meant for an earlier page of songs is not set on this one.
'use strict';

function SongRow(id) {
    return document.getElementById('song-' + id);
}

function ShowIcon(id) {
    document.querySelectorAll('tr.playing').forEach(function (row) {
        row.classList.remove('playing');
    });
    var row = SongRow(id);
    if (row) {
        row.classList.add('playing');
        row.scrollIntoView({block: 'nearest'});
    }
}

function ShowDIcon(id) {
    var row = SongRow(id);
    if (row && !row.classList.contains('arrived')) {
        row.classList.add('queued');
    }
}

function ShowArrived(id, song, arrived) {
    var row = SongRow(id);
    if (!row || row.dataset.song !== song) {
        return;
    }
    row.classList.remove('queued');
    if (arrived) {
        row.classList.add('arrived');
    }
}

document.addEventListener('DOMContentLoaded', function () {
    if (!document.querySelector('table.songs tbody tr')) {
        document.getElementById('empty').classList.remove('hidden');
    }
});
